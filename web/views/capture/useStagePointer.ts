// The stage's mouse handlers: each press, move and release goes through the
// selection state machine, and the effects it answers with (loupe, snap,
// commit, quick copy) are carried out here.
//
// The window targets come from the host a while after the frozen frame is on the screen, and a hand
// may press before: a click released before they are known waits for them, and picks the window it
// came on once they are in; the window under a pointer that rests meanwhile shows as soon as they are.

import { useRef, type MouseEvent, type RefObject } from 'react';
import { distance, stagePoint, type Point, type Rect } from './geometry';
import {
  dragThreshold,
  move,
  press,
  release,
  rememberClickCommit,
  targetsArrived,
  type GestureEffect,
} from './selection';
import type { GestureHold } from './useGesture';

export interface StagePointerOptions {
  stage: RefObject<HTMLDivElement | null>;
  gesture: GestureHold;
  targets(): Rect[];
  /** Whether this capture's window targets are in (see useSnapChain). */
  targetsKnown(): boolean;
  toolChosen: boolean;
  updateLoupe(point: Point): void;
  snapAt(point: Point): Promise<void>;
  commitRegion(region: Rect): Promise<boolean>;
  quickCopy(region: Rect): Promise<void>;
  /** Once a region is committed the chosen mark-up tool takes the pointer. */
  markup?: {
    /** Tells whether the tool took the press. */
    press(point: Point, event: MouseEvent): boolean;
    move(point: Point, shift: boolean): void;
    release(): void;
  };
}

export interface StagePointer {
  onMouseDown(event: MouseEvent): void;
  onMouseMove(event: MouseEvent): void;
  onMouseUp(event: MouseEvent): void;
  /** The window targets are in: a press or click that came before them, or a resting pointer, takes its window now. */
  targetsArrived(): void;
  /** A new capture: a click kept for the last one's targets is dropped. */
  reset(): void;
}

export function useStagePointer(options: StagePointerOptions): StagePointer {
  const { stage, gesture } = options;
  // Where the pointer was last seen on the stage, and the release of a click that waits for the targets.
  const lastPoint = useRef<Point | null>(null);
  const waitingRelease = useRef<Point | null>(null);

  const pointOf = (event: MouseEvent): Point | null => {
    const element = stage.current;
    if (!element) return null;
    return stagePoint({ x: event.clientX, y: event.clientY }, element.getBoundingClientRect(), {
      width: element.offsetWidth,
      height: element.offsetHeight,
    });
  };

  const runEffects = (effects: readonly GestureEffect[]): void => {
    for (const effect of effects) {
      if (effect.kind === 'loupe') options.updateLoupe(effect.point);
      else if (effect.kind === 'snap') void options.snapAt(effect.point);
      else if (effect.kind === 'quick-copy') void options.quickCopy(effect.region);
      else if (effect.kind === 'commit') {
        void options.commitRegion(effect.region).then((ok) => {
          if (ok && effect.byClick) gesture.set(rememberClickCommit(gesture.current(), effect.region, Date.now()));
        });
      }
    }
  };

  const releaseAt = (point: Point): void => {
    const step = release(gesture.current(), point);
    gesture.set(step.state);
    runEffects(step.effects);
  };

  // A click (no drag) whose window the targets will tell.
  const clickBeforeTargets = (point: Point): boolean => {
    const state = gesture.current();
    return (
      !options.targetsKnown() &&
      !state.committed &&
      state.dragStart !== null &&
      state.selection === null &&
      distance(point, state.dragStart) < dragThreshold
    );
  };

  return {
    onMouseDown(event) {
      const point = pointOf(event);
      if (!point) return;
      lastPoint.current = point;
      waitingRelease.current = null;
      if (gesture.current().committed && options.markup?.press(point, event)) return;
      const step = press(gesture.current(), {
        point,
        leftButton: event.button === 0,
        targets: options.targets(),
        now: Date.now(),
        toolChosen: options.toolChosen,
      });
      gesture.set(step.state);
      runEffects(step.effects);
    },
    onMouseMove(event) {
      const point = pointOf(event);
      if (!point) return;
      lastPoint.current = point;
      // A move after a click that waits for the targets is the pointer resting elsewhere, not a drag.
      if (waitingRelease.current) return;
      if (gesture.current().committed) options.markup?.move(point, event.shiftKey || gesture.current().shiftHeld);
      const step = move(gesture.current(), point);
      if (step.state !== gesture.current()) gesture.set(step.state);
      runEffects(step.effects);
    },
    onMouseUp(event) {
      const point = pointOf(event);
      if (!point) return;
      lastPoint.current = point;
      if (gesture.current().committed) options.markup?.release();
      if (clickBeforeTargets(point)) {
        waitingRelease.current = point;
        return;
      }
      releaseAt(point);
    },
    targetsArrived() {
      gesture.set(targetsArrived(gesture.current(), options.targets()));
      const waiting = waitingRelease.current;
      waitingRelease.current = null;
      if (waiting) releaseAt(waiting);
      else if (lastPoint.current && gesture.current().dragStart === null) void options.snapAt(lastPoint.current);
    },
    reset() {
      lastPoint.current = null;
      waitingRelease.current = null;
    },
  };
}
