// Snapping while nothing is committed: the window targets of the picture, the
// element chain under the pointer (one question in flight, the newest point
// remembered meanwhile), the level stepping with Tab and the wheel, and the
// two hints that snapping shows: the snap hint when the application exposes
// no controls, and the administrator-window hint for an elevated window.

import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../runtime/bridge';
import type { ElementChainReply } from '../../runtime/commands';
import { firstContaining, readRects, type Point, type Rect } from './geometry';
import { applyChain, canStepLevel, hoverWindow, stepLevel } from './selection';
import { rectKey } from './stageWindow';
import type { GestureHold } from './useGesture';

const snapHintFadeMs = 8000;
const snapHintGoneMs = 8200;
const wheelStepGapMs = 110;

export type SnapHintPhase = 'none' | 'shown' | 'fading';

export interface SnapChainOptions {
  gesture: GestureHold;
  /** The latest answer of `accessibility_trusted`; element chains are asked only when it is true. */
  trusted(): boolean | null;
  /** This capture's window targets are known now (none, when the host could not give them). */
  onTargets(): void;
}

export interface SnapChain {
  /** The window targets of this capture, topmost first. */
  targets(): Rect[];
  /**
   * Whether this capture's targets are in: the host lists the windows after the frozen frame is on
   * the screen, and the user's hand may come before them.
   */
  targetsKnown(): boolean;
  refreshTargets(): void;
  snapAt(point: Point): Promise<void>;
  /** Tab: the next level, wrapping round. */
  stepWrap(): void;
  wheel(event: WheelEvent): void;
  snapHint: SnapHintPhase;
  adminHint: Rect | null;
  dismissAdminHint(): void;
  /** A new capture: new tokens, no targets, the hints may show again. */
  reset(): void;
}

/** What snapping keeps between renders without drawing it. */
interface SnapValues {
  targets: Rect[];
  targetsKnown: boolean;
  targetsToken: number;
  chainToken: number;
  chainBusy: boolean;
  chainNext: Point | null;
  snapShown: boolean;
  lastWheel: number;
  timers: ReturnType<typeof setTimeout>[];
}

export function useSnapChain({ gesture, trusted, onTargets }: SnapChainOptions): SnapChain {
  const [snapHint, setSnapHint] = useState<SnapHintPhase>('none');
  const [adminHint, setAdminHint] = useState<Rect | null>(null);
  const adminDismissed = useRef<string | null>(null);
  const live = useRef<SnapValues>({
    targets: [],
    targetsKnown: false,
    targetsToken: 0,
    chainToken: 0,
    chainBusy: false,
    chainNext: null,
    snapShown: false,
    lastWheel: 0,
    timers: [],
  }).current;

  const clearTimers = (): void => {
    live.timers.forEach((timer) => clearTimeout(timer));
    live.timers = [];
  };
  useEffect(() => clearTimers, []);

  const refreshTargets = (): void => {
    const token = live.targetsToken;
    const arrived = (targets: Rect[]): void => {
      if (token !== live.targetsToken) return;
      live.targets = targets;
      live.targetsKnown = true;
      onTargets();
    };
    invoke('window_targets').then(
      (reply) => arrived(readRects(reply)),
      () => arrived([]),
    );
  };

  const showSnapHint = (): void => {
    live.snapShown = true;
    setSnapHint('shown');
    live.timers.push(setTimeout(() => setSnapHint('fading'), snapHintFadeMs));
    live.timers.push(setTimeout(() => setSnapHint('none'), snapHintGoneMs));
  };

  const readShift = async (): Promise<void> => {
    try {
      const state = await invoke('modifier_state');
      if (state && state.known) gesture.setShift(state.shift === true);
    } catch {
      // The last known Shift state stays.
    }
  };

  const chainIsStale = (token: number): boolean =>
    token !== live.chainToken || gesture.current().dragStart !== null || gesture.current().committed;

  // Replies come from outside the page, so each field is checked as it is read.
  const applyReply = (target: Rect, reply: Partial<ElementChainReply> | null | undefined): void => {
    const state = gesture.current();
    if (reply?.elevated === true) {
      gesture.set(applyChain(state, target, []));
      if (adminDismissed.current !== rectKey(target)) setAdminHint(target);
      return;
    }
    setAdminHint(null);
    gesture.set(applyChain(state, target, readRects(reply?.levels)));
    if (reply?.controls === false && !live.snapShown) showSnapHint();
  };

  const snapAt = async (point: Point): Promise<void> => {
    const target = firstContaining(live.targets, point);
    if (trusted() !== true || target === null) {
      gesture.set(hoverWindow(gesture.current(), target));
      return;
    }
    if (live.chainBusy) {
      live.chainNext = point;
      return;
    }
    live.chainBusy = true;
    const token = live.chainToken;
    try {
      const reply = await invoke('element_chain', point);
      if (!chainIsStale(token)) {
        await readShift();
        const state = gesture.current();
        if (!chainIsStale(token) && !(state.shiftHeld && state.hovered)) applyReply(target, reply);
      }
    } catch {
      if (!chainIsStale(token)) gesture.set(hoverWindow(gesture.current(), target));
    } finally {
      if (token === live.chainToken) live.chainBusy = false;
    }
    const next = live.chainNext;
    live.chainNext = null;
    if (next && !chainIsStale(token)) {
      await readShift();
      const state = gesture.current();
      if (!(state.shiftHeld && state.hovered)) await snapAt(next);
    }
  };

  const wheel = (event: WheelEvent): void => {
    if (!canStepLevel(gesture.current())) return;
    event.preventDefault();
    const now = Date.now();
    if (now - live.lastWheel < wheelStepGapMs) return;
    live.lastWheel = now;
    gesture.set(stepLevel(gesture.current(), event.deltaY < 0 ? 'outer' : 'inner'));
  };

  const reset = (): void => {
    live.targetsToken += 1;
    live.chainToken += 1;
    live.chainBusy = false;
    live.chainNext = null;
    live.targets = [];
    live.targetsKnown = false;
    live.snapShown = false;
    clearTimers();
    setSnapHint('none');
    setAdminHint(null);
  };

  return {
    targets: () => live.targets,
    targetsKnown: () => live.targetsKnown,
    refreshTargets,
    snapAt,
    stepWrap: () => gesture.set(stepLevel(gesture.current(), 'wrap')),
    wheel,
    snapHint,
    adminHint,
    dismissAdminHint() {
      if (adminHint) adminDismissed.current = rectKey(adminHint);
      setAdminHint(null);
    },
    reset,
  };
}
