// The selection gestures of the capture stage as a pure state machine. Pointer
// handlers feed it presses, moves and releases in stage coordinates; it answers
// with the next state and the effects the view must carry out (commit, quick
// copy, snap lookup, loupe update). Keeping it free of the host and the DOM
// lets every rule of dragging, clicking and snapping be checked on its own.

import {
  displayedRegion,
  distance,
  firstContaining,
  isAtLeast,
  sameRect,
  spanRect,
  type Point,
  type Rect,
} from './geometry';

/** Travel below this many pixels is a click, not a drag. */
export const dragThreshold = 4;
/** The smallest side of a region worth committing. */
export const minimumSide = 4;
/** A second press on a freshly click-committed region within this time copies it. */
export const quickCopyWindowMs = 500;

export interface ChainLevels {
  /** Innermost element first. */
  levels: Rect[];
  index: number;
}

export interface ClickCommit {
  region: Rect;
  time: number;
}

export interface GestureState {
  selection: Rect | null;
  committed: boolean;
  hovered: Rect | null;
  dragStart: Point | null;
  chain: ChainLevels;
  shiftHeld: boolean;
  lastClickCommit: ClickCommit | null;
}

export type GestureEffect =
  | { kind: 'commit'; region: Rect; byClick: boolean }
  | { kind: 'quick-copy'; region: Rect }
  | { kind: 'snap'; point: Point }
  | { kind: 'loupe'; point: Point };

export interface GestureStep {
  state: GestureState;
  effects: GestureEffect[];
}

export const emptyChain: ChainLevels = { levels: [], index: 0 };

export function initialGesture(shiftHeld = false): GestureState {
  return {
    selection: null,
    committed: false,
    hovered: null,
    dragStart: null,
    chain: emptyChain,
    shiftHeld,
    lastClickCommit: null,
  };
}

function chainActive(state: GestureState): boolean {
  return state.chain.levels.length > 0;
}

export interface PressInput {
  point: Point;
  leftButton: boolean;
  targets: readonly Rect[];
  now: number;
  toolChosen: boolean;
}

export function press(state: GestureState, input: PressInput): GestureStep {
  let next = state;
  if (!state.committed) {
    // Shift or an active element chain pins the hovered target, so that the
    // press keeps the level the user chose rather than the window under it.
    const keepHover = state.hovered !== null && (state.shiftHeld || chainActive(state));
    next = {
      ...state,
      dragStart: input.point,
      hovered: keepHover ? state.hovered : firstContaining(input.targets, input.point),
    };
  }
  const region = next.selection ?? next.hovered;
  const recent = next.lastClickCommit;
  if (
    input.leftButton &&
    !input.toolChosen &&
    region !== null &&
    recent !== null &&
    sameRect(region, recent.region, 0) &&
    input.now - recent.time < quickCopyWindowMs &&
    firstContaining([region], input.point) !== null
  ) {
    return { state: { ...next, dragStart: null }, effects: [{ kind: 'quick-copy', region }] };
  }
  return { state: next, effects: [] };
}

export function move(state: GestureState, point: Point): GestureStep {
  if (state.committed) return { state, effects: [] };
  const effects: GestureEffect[] = [{ kind: 'loupe', point }];
  if (state.dragStart) {
    if (distance(point, state.dragStart) < dragThreshold) return { state, effects };
    return { state: { ...state, selection: spanRect(state.dragStart, point) }, effects };
  }
  if (state.shiftHeld && state.hovered) return { state, effects };
  effects.push({ kind: 'snap', point });
  return { state, effects };
}

export function release(state: GestureState, point: Point): GestureStep {
  if (state.committed || !state.dragStart) return { state, effects: [] };
  const start = state.dragStart;
  if (distance(point, start) >= dragThreshold) {
    const candidate = isAtLeast(state.selection, minimumSide) ? state.selection : spanRect(start, point);
    const base = { ...state, dragStart: null, hovered: null };
    if (isAtLeast(candidate, minimumSide)) {
      return { state: { ...base, selection: candidate }, effects: [{ kind: 'commit', region: candidate, byClick: false }] };
    }
    return { state: { ...base, selection: null }, effects: [] };
  }
  if (isAtLeast(state.hovered, minimumSide)) {
    const region = state.hovered;
    return {
      state: { ...state, dragStart: null, selection: region, hovered: null },
      effects: [{ kind: 'commit', region, byClick: true }],
    };
  }
  return { state: { ...state, dragStart: null, selection: null }, effects: [] };
}

/**
 * The window targets arrived while the button was down: a press made before
 * they were known found no window under it, and now picks the one it came on,
 * as it would have had they been there (a drag that began keeps its own region).
 */
export function targetsArrived(state: GestureState, targets: readonly Rect[]): GestureState {
  if (state.committed || !state.dragStart || state.selection !== null || state.hovered !== null) return state;
  return { ...state, hovered: firstContaining(targets, state.dragStart) };
}

/** A successful commit: the view is committed and stops following the pointer. */
export function committed(state: GestureState): GestureState {
  return { ...state, committed: true, dragStart: null, hovered: null, chain: emptyChain };
}

/** Remembers a click commit, which a quick second press may copy. */
export function rememberClickCommit(state: GestureState, region: Rect, now: number): GestureState {
  return { ...state, lastClickCommit: { region, time: now } };
}

/** Snapping without element levels: the window under the pointer, if any. */
export function hoverWindow(state: GestureState, window: Rect | null): GestureState {
  return { ...state, chain: emptyChain, hovered: window };
}

/**
 * An element chain arrived for the window w. An unchanged innermost element
 * keeps the level the user stepped to; anything else starts again inside.
 */
export function applyChain(state: GestureState, window: Rect, levels: readonly Rect[]): GestureState {
  const chain = levels.length > 0 ? [...levels] : [window];
  const previous = state.chain.levels[0];
  const first = chain[0] as Rect;
  const kept = previous !== undefined && sameRect(previous, first) ? state.chain.index : 0;
  const index = Math.min(Math.max(kept, 0), chain.length - 1);
  return { ...state, chain: { levels: chain, index }, hovered: chain[index] ?? window };
}

export type LevelStep = 'wrap' | 'outer' | 'inner';

export function canStepLevel(state: GestureState): boolean {
  return state.chain.levels.length >= 2 && !state.committed && state.dragStart === null;
}

export function stepLevel(state: GestureState, step: LevelStep): GestureState {
  if (!canStepLevel(state)) return state;
  const count = state.chain.levels.length;
  const current = state.chain.index;
  const index =
    step === 'wrap' ? (current + 1) % count : step === 'outer' ? Math.min(current + 1, count - 1) : Math.max(current - 1, 0);
  return { ...state, chain: { ...state.chain, index }, hovered: state.chain.levels[index] ?? state.hovered };
}

/** The level chip's numbers, or null when it is hidden. */
export function levelChip(state: GestureState): { level: number; count: number } | null {
  if (state.chain.levels.length <= 1 || state.hovered === null) return null;
  return { level: state.chain.index + 1, count: state.chain.levels.length };
}

export function shownRegion(state: GestureState): Rect | null {
  return displayedRegion(state.committed, state.selection, state.hovered);
}
