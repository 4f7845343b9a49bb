// Where the rows of controls, the collapse bubble and the size badge go once a
// region is committed. Pure functions of rectangles, so every placement rule
// (below, above, no room, docked) can be checked with tables of cases.

import { clamp, overlaps, type Bounds, type Point, type Rect, type Size } from './geometry';

export const rowGap = 6;

export type RowKind = 'toolbar' | 'options' | 'notes' | 'recognition' | 'hints' | 'notice' | 'aim';

export interface Row {
  kind: RowKind;
  height: number;
  width: number;
}

export interface RowConditions {
  committed: boolean;
  hasRegion: boolean;
  regionWidth: number;
  longMode: boolean;
  longNotice: boolean;
  recordingMode: boolean;
  recordingFinished: boolean;
  recordingReadyOrMicNote: boolean;
  toolChosen: boolean;
  recognitionLayerOpen: boolean;
  hintChip: boolean;
  installCard: boolean;
  stageError: boolean;
  noticeHeight: number;
  aimHint: boolean;
}

function toolbarWidth(conditions: RowConditions): number {
  if (conditions.longMode) return 440;
  if (conditions.recordingMode) return conditions.recordingFinished ? 780 : 620;
  return 560;
}

/** The present rows, top to bottom. */
export function buildRows(c: RowConditions): Row[] {
  const rows: Row[] = [{ kind: 'toolbar', height: 38, width: toolbarWidth(c) }];
  const onRegion = c.committed && c.hasRegion;
  if (onRegion && c.toolChosen) rows.push({ kind: 'options', height: 38, width: 800 });
  if (c.longNotice || c.recordingReadyOrMicNote) rows.push({ kind: 'notes', height: c.longNotice ? 46 : 28, width: 560 });
  if (onRegion && c.recognitionLayerOpen) rows.push({ kind: 'recognition', height: 32, width: 420 });
  if (c.hintChip || c.installCard) rows.push({ kind: 'hints', height: c.installCard ? 46 : 28, width: 560 });
  if (c.stageError && c.hasRegion) {
    rows.push({ kind: 'notice', height: c.noticeHeight, width: clamp(c.regionWidth, 220, 560) });
  }
  if (onRegion && c.aimHint) rows.push({ kind: 'aim', height: 28, width: 560 });
  return rows;
}

export function groupHeight(rows: readonly Row[]): number {
  if (rows.length === 0) return 0;
  return rows.reduce((sum, row) => sum + row.height, 0) + rowGap * (rows.length - 1);
}

export interface RowPlacement {
  /** Top-left corner of each row, in the order of the rows. */
  positions: Point[];
  noRoom: boolean;
}

function stack(rows: readonly Row[], left: number, top: number): Point[] {
  const positions: Point[] = [];
  let y = top;
  for (const row of rows) {
    positions.push({ x: left, y });
    y += row.height + rowGap;
  }
  return positions;
}

/** The rows next to a rectangle s: below it, else above it, else at the bottom of the bounds. */
export function placeRows(rows: readonly Row[], s: Rect, bounds: Bounds): RowPlacement {
  if (rows.length === 0) return { positions: [], noRoom: false };
  const w = Math.max(...rows.map((row) => row.width));
  const h = groupHeight(rows);
  const l = bounds.left + 8;
  const r = Math.max(l, bounds.right - 8);
  const t = bounds.top + 8;
  const d = Math.max(t, bounds.bottom - 8);
  let left = s.x;
  if (s.x + w > r) left = s.x + s.width - w;
  left = clamp(left, l, r - w);
  const below = s.y + s.height + 14;
  const above = s.y - 14 - h;
  if (below + h <= d) return { positions: stack(rows, left, below), noRoom: false };
  if (above >= t) return { positions: stack(rows, left, above), noRoom: false };
  return { positions: stack(rows, l, clamp(d - h, t, d - h)), noRoom: true };
}

export interface DockedPlacement {
  positions: Point[];
  bubble: Rect;
}

/** The rows docked at the bottom-left of the capture, and the bubble that replaces them when collapsed. */
export function dockRows(rows: readonly Row[], capture: Size): DockedPlacement {
  const l = 8;
  const t = 8;
  const d = Math.max(t, capture.height - 8);
  const g = Math.min(rows.reduce((sum, row) => sum + row.height + rowGap, 0) + 20, d - t);
  return {
    positions: stack(rows, l, capture.height - 8 - g),
    bubble: { x: 0, y: clamp(d - g / 2 - 18, t, d - 36), width: 30, height: 36 },
  };
}

/**
 * The long-edit window's rows: the toolbar fills the chrome bar above the picture, and the rows after it
 * hang just below the bar. The window is the picture's own: nothing there docks or collapses.
 */
export function chromeRows(rows: readonly Row[]): Point[] {
  return stack(rows, 10, 0);
}

export function shouldDock(wholeScreen: boolean, noRoom: boolean, excludesOverlay: boolean, spanning: boolean): boolean {
  return (wholeScreen || noRoom) && !excludesOverlay && !spanning;
}

/** Whether a menu of the row at top t opens upward within the menu bounds. */
export function opensUpward(rowTop: number, bounds: Bounds, need = 180): boolean {
  const roomBelow = bounds.bottom - 8 - (rowTop + 38);
  const roomAbove = rowTop + 38 - (bounds.top + 8);
  return roomBelow < need && roomAbove > roomBelow;
}

/**
 * The region's size in picture pixels, as the badge shows it. Before the page has its picture (the
 * user drags while it is on its way) the stage's own units count: the overlay covers the monitor one
 * stage unit to a pixel.
 */
export function sizeBadgeText(region: Rect, stage: Size, painted: Size): string {
  const picture = painted.width > 0 && painted.height > 0 ? painted : stage;
  const sx = stage.width > 0 ? picture.width / stage.width : 1;
  const sy = stage.height > 0 ? picture.height / stage.height : 1;
  const left = clamp(Math.floor(region.x * sx), 0, picture.width);
  const top = clamp(Math.floor(region.y * sy), 0, picture.height);
  const right = clamp(Math.ceil((region.x + region.width) * sx), 0, picture.width);
  const bottom = clamp(Math.ceil((region.y + region.height) * sy), 0, picture.height);
  return `${right - left} \u00d7 ${bottom - top}`;
}

export const badgeHeight = 22;

export function badgeWidth(text: string): number {
  let units = 0;
  for (const char of text) units += /[0-9 ]/.test(char) ? 0.56 : 0.72;
  return Math.ceil(units * 11) + 14;
}

function insideBy(box: Rect, area: Size, margin: number): boolean {
  return (
    box.x >= margin &&
    box.y >= margin &&
    box.x + box.width <= area.width - margin &&
    box.y + box.height <= area.height - margin
  );
}

/**
 * The badge's corner for a region. Inside the region when the overlay stays
 * out of screen grabs; outside it otherwise, so that a live grab of the
 * screen never shows the badge over the captured pixels.
 */
export function placeBadge(
  region: Rect,
  size: Size,
  avoid: readonly Rect[],
  overlayCaptured: boolean,
  capture: Size,
): Point | null {
  const box = (x: number, y: number): Rect => ({ x, y, width: size.width, height: size.height });
  const free = (x: number, y: number): boolean => !avoid.some((rect) => overlaps(box(x, y), rect));
  const right = region.x + region.width;
  const bottom = region.y + region.height;
  if (!overlayCaptured) {
    const x = region.x + 8;
    const first = region.y + 8;
    const last = Math.max(first, bottom - size.height - 8);
    const tries = [first];
    for (const rect of avoid) tries.push(rect.y + rect.height + 8, rect.y - 8 - size.height);
    const y = tries.filter((value) => value >= first && value <= last).find((value) => free(x, value));
    return { x, y: y ?? first };
  }
  const tries: Point[] = [
    { x: region.x + 8, y: region.y - 8 - size.height },
    { x: right + 8, y: region.y + 8 },
    { x: region.x - 8 - size.width, y: region.y + 8 },
    { x: region.x + 8, y: bottom + 8 },
    { x: right - size.width, y: region.y - 8 - size.height },
    { x: right - size.width, y: bottom + 8 },
  ];
  for (const rect of avoid) {
    const y = rect.y + (rect.height - size.height) / 2;
    tries.push({ x: rect.x + rect.width + 8, y }, { x: rect.x - 8 - size.width, y });
  }
  return (
    tries.find(
      (spot) => insideBy(box(spot.x, spot.y), capture, 8) && !overlaps(box(spot.x, spot.y), region) && free(spot.x, spot.y),
    ) ?? null
  );
}

export type KeyHintMode = 'long' | 'rec' | 'draft' | 'shape' | 'text' | 'idle' | 'delete';

export interface KeyHintInput {
  committed: boolean;
  hasRegion: boolean;
  recognitionOpen: boolean;
  longMode: boolean;
  recordingMode: boolean;
  recordingFinished: boolean;
  drawingLine: boolean;
  drawingRect: boolean;
  editingText: boolean;
  toolChosen: boolean;
  canDeleteCurrent: boolean;
}

export function keyHintMode(k: KeyHintInput): KeyHintMode | null {
  if (!k.committed || !k.hasRegion || k.recognitionOpen) return null;
  if (k.longMode) return 'long';
  if (k.recordingMode) {
    if (k.recordingFinished) return 'rec';
    if (k.drawingLine) return 'draft';
    if (k.drawingRect) return 'shape';
    return 'rec';
  }
  if (k.drawingLine) return 'draft';
  if (k.drawingRect) return 'shape';
  if (k.editingText) return 'text';
  if (!k.toolChosen) return 'idle';
  if (k.canDeleteCurrent) return 'delete';
  return null;
}
