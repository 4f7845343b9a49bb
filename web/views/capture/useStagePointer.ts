// The stage's mouse handlers: each press, move and release goes through the
// selection state machine, and the effects it answers with (loupe, snap,
// commit, quick copy) are carried out here.

import type { MouseEvent, RefObject } from 'react';
import { stagePoint, type Point, type Rect } from './geometry';
import { move, press, release, rememberClickCommit, type GestureEffect } from './selection';
import type { GestureHold } from './useGesture';

export interface StagePointerOptions {
  stage: RefObject<HTMLDivElement | null>;
  gesture: GestureHold;
  targets(): Rect[];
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
}

export function useStagePointer(options: StagePointerOptions): StagePointer {
  const { stage, gesture } = options;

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

  return {
    onMouseDown(event) {
      const point = pointOf(event);
      if (!point) return;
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
      if (gesture.current().committed) options.markup?.move(point, event.shiftKey || gesture.current().shiftHeld);
      const step = move(gesture.current(), point);
      if (step.state !== gesture.current()) gesture.set(step.state);
      runEffects(step.effects);
    },
    onMouseUp(event) {
      const point = pointOf(event);
      if (!point) return;
      if (gesture.current().committed) options.markup?.release();
      const step = release(gesture.current(), point);
      gesture.set(step.state);
      runEffects(step.effects);
    },
  };
}
