// The recording views' small rules: the mm:ss time text, the trim handles'
// limits, the clock chip's size and place, and the trim bar's tag.

import type { TrimRange } from '../../../runtime/commands';
import type { Bounds, Point, Rect } from '../geometry';

/** Whole seconds as mm:ss; minutes are not limited (100 minutes read 100:00). */
export function timeText(seconds: number): string {
  const t = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const pad = (n: number): string => String(n).padStart(2, '0');
  return `${pad(Math.floor(t / 60))}:${pad(t % 60)}`;
}

/** The clock chip's step: its time moves on with every second, and its dot blinks with it. */
export const clockStep = (seconds: number): number => Math.floor(seconds);

/**
 * The recording's state with the clock at `elapsed` seconds, or the same state while the chip would
 * show the same: each new state renders the whole capture view again.
 */
export function withElapsed<S extends { elapsed: number }>(state: S, elapsed: number): S {
  return clockStep(elapsed) === clockStep(state.elapsed) ? state : { ...state, elapsed };
}

/** A kept range in seconds: the page's own and the host's `record_trim` answer alike. */
export type { TrimRange };

export type TrimHandle = 'start' | 'end';

/** Where a handle may go: the two handles keep min(0.1 s, total) apart, both inside [0, total]. */
export function moveTrimHandle(handle: TrimHandle, time: number, range: TrimRange, total: number): TrimRange {
  const span = Math.min(0.1, total);
  const t = Math.min(Math.max(time, 0), total);
  if (handle === 'start') {
    const highest = Math.max(0, Math.min(total, range.end - span));
    return { start: Math.min(t, highest), end: range.end };
  }
  const lowest = Math.min(total, Math.max(0, range.start + span));
  return { start: range.start, end: Math.max(t, lowest) };
}

/** A key on a focused handle: ±0.1 s, ±1 s with Shift; other keys give null. */
export function trimKeyStep(key: string, shift: boolean): number | null {
  const step = shift ? 1 : 0.1;
  if (key === 'ArrowLeft' || key === 'ArrowDown') return -step;
  if (key === 'ArrowRight' || key === 'ArrowUp') return step;
  return null;
}

export const chipHeight = 28;
const margin = 8;

/** The chip's width for layout, estimated from its text rather than measured. */
export function clockChipWidth(text: string): number {
  return Math.ceil(text.length * 7.2) + 34;
}

export type ChipCase =
  /** The overlay is not in the recorded picture (or the long-capture editor): inside the hole. */
  | { kind: 'inside' }
  /** The overlay is recorded: anywhere on the screen but the hole. */
  | { kind: 'outside'; screen: Bounds }
  /** The overlay spans a second screen: in the area the layout uses there. */
  | { kind: 'span'; area: Bounds };

function touches(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

function onScreen(r: Rect, screen: Bounds): boolean {
  return r.x >= screen.left + margin && r.y >= screen.top + margin && r.x + r.width <= screen.right - margin && r.y + r.height <= screen.bottom - margin;
}

/** Moves a spot upwards past the lowest reserved row it overlaps, again and again, not above `top`. */
function climbPastRows(spot: Rect, rows: readonly Rect[], top: number): Rect | null {
  let at = spot;
  for (;;) {
    const hit = rows.filter((row) => touches(at, row));
    if (hit.length === 0) return at;
    const y = Math.min(...hit.map((row) => row.y)) - margin - at.height;
    if (y < top || y >= at.y) return null;
    at = { ...at, y };
  }
}

/** The chip's top-left corner, or null when no spot fits. */
export function placeClockChip(size: { width: number; height: number }, hole: Rect, rows: readonly Rect[], where: ChipCase): Point | null {
  const { width, height } = size;
  const chip = (x: number, y: number): Rect => ({ x, y, width, height });
  if (where.kind === 'inside') {
    const corner = chip(hole.x + margin, hole.y + hole.height - margin - height);
    const at = climbPastRows(corner, rows, hole.y + margin) ?? chip(corner.x, hole.y + margin);
    return { x: at.x, y: at.y };
  }
  if (where.kind === 'span') {
    const a = where.area;
    if (a.right - a.left < width + 2 * margin || a.bottom - a.top < height + 2 * margin) return null;
    const bottomLeft = chip(a.left + margin, a.bottom - margin - height);
    const candidates = [
      bottomLeft,
      climbPastRows(bottomLeft, rows, a.top + margin),
      chip(a.left + margin, a.top + margin),
      chip(a.right - margin - width, a.top + margin),
      chip(a.right - margin - width, a.bottom - margin - height),
    ];
    const free = candidates.find((c): c is Rect => c !== null && !rows.some((row) => touches(c, row)));
    return free ? { x: free.x, y: free.y } : null;
  }
  const bottom = hole.y + hole.height;
  const candidates = [
    chip(hole.x, bottom + margin),
    chip(hole.x, hole.y - margin - height),
    chip(hole.x + hole.width + margin, bottom - height),
    chip(hole.x - margin - width, bottom - height),
    ...rows.flatMap((row) => {
      const y = row.y + (row.height - height) / 2;
      return [chip(row.x + row.width + margin, y), chip(row.x - margin - width, y)];
    }),
  ];
  const free = candidates.find((c) => onScreen(c, where.screen) && !touches(c, hole) && !rows.some((row) => touches(c, row)));
  return free ? { x: free.x, y: free.y } : null;
}

/** The trim bar's tag centre: at the wanted x, kept so that the whole tag stays on the bar. */
export function tagCentre(text: string, x: number, barLeft: number, barWidth: number): number {
  const half = (Math.ceil(text.length * 6.6) + 12) / 2;
  const low = barLeft + half;
  const high = barLeft + barWidth - half;
  if (high < low) return barLeft + barWidth / 2;
  return Math.min(Math.max(x, low), high);
}

/** The stage error card's width while recording. */
export function stageErrorWidth(hole: Rect): number {
  return Math.min(Math.max(hole.width, 220), 560);
}
