// Rectangles and points of the capture stage, and the small rules every part
// of the overlay shares: clamping, containment, the available area and the
// region that is shown. All values are CSS pixels of the stage or the window.

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Bounds as edges, which the placement rules read more naturally than a size. */
export interface Bounds {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** lo when hi < lo, else v limited to lo ... hi. */
export function clamp(value: number, lo: number, hi: number): number {
  if (hi < lo) return lo;
  return Math.min(hi, Math.max(lo, value));
}

/** Inclusive on every edge, as the host's own snap lookup is. */
export function containsPoint(rect: Rect, point: Point): boolean {
  return (
    point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y && point.y <= rect.y + rect.height
  );
}

export function sameRect(a: Rect, b: Rect, tolerance = 1): boolean {
  return (
    Math.abs(a.x - b.x) <= tolerance &&
    Math.abs(a.y - b.y) <= tolerance &&
    Math.abs(a.width - b.width) <= tolerance &&
    Math.abs(a.height - b.height) <= tolerance
  );
}

export function spanRect(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

export function distance(a: Point, b: Point): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

export function isAtLeast(rect: Rect | null, side: number): rect is Rect {
  return rect !== null && rect.width >= side && rect.height >= side;
}

export function overlaps(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

export function firstContaining(targets: readonly Rect[], point: Point): Rect | null {
  return targets.find((target) => containsPoint(target, point)) ?? null;
}

/** Whether a region covers the whole capture within 1 px on every side. */
export function coversCapture(region: Rect, capture: Size): boolean {
  return sameRect(region, { x: 0, y: 0, width: capture.width, height: capture.height });
}

/** The point a pointer event names on the stage, or null when the stage has no size yet. */
export function stagePoint(
  client: Point,
  box: { left: number; top: number; width: number; height: number },
  layout: Size,
): Point | null {
  if (box.width <= 0 || box.height <= 0 || layout.width <= 0 || layout.height <= 0) return null;
  return {
    x: clamp(((client.x - box.left) * layout.width) / box.width, 0, layout.width),
    y: clamp(((client.y - box.top) * layout.height) / box.height, 0, layout.height),
  };
}

export interface WorkArea {
  screenLeft: number;
  screenTop: number;
  availLeft: number;
  availTop: number;
  availWidth: number;
  availHeight: number;
}

function workOffset(avail: number, screen: number, extent: number, inner: number): number {
  if (!Number.isFinite(avail) || !Number.isFinite(screen)) return 0;
  const offset = avail - screen;
  return offset < 0 || offset + extent > inner ? 0 : offset;
}

/** The part of the window the screen's work area covers, in window coordinates. */
export function availableArea(inner: Size, work: WorkArea): Bounds {
  const w = inner.width;
  const h = inner.height;
  const a = Number.isFinite(work.availWidth) ? work.availWidth : w;
  const b = Number.isFinite(work.availHeight) ? work.availHeight : h;
  const offsetX = workOffset(work.availLeft, work.screenLeft, a, w);
  const offsetY = workOffset(work.availTop, work.screenTop, b, h);
  const left = clamp(offsetX, 0, w);
  const top = clamp(offsetY, 0, h);
  const right = clamp(offsetX + a, left, w);
  const bottom = clamp(offsetY + b, top, h);
  if (right <= left || bottom <= top) return { left: 0, top: 0, right: w, bottom: h };
  return { left, top, right, bottom };
}

/** The region the toolbar, badge and frame work on. */
export function displayedRegion(committed: boolean, selection: Rect | null, hovered: Rect | null): Rect | null {
  if (committed) return selection && selection.width > 0 && selection.height > 0 ? selection : null;
  return isAtLeast(selection, 4) ? selection : hovered;
}

/** Where a chip near a rectangle goes: above it, below it, or inside its top. */
export function chipPlacement(rect: Rect, inner: Size): Point {
  const left = Math.max(8, Math.min(rect.x, inner.width - 330));
  if (rect.y - 36 >= 4) return { x: left, y: rect.y - 36 };
  if (rect.y + rect.height + 8 <= inner.height - 32) return { x: left, y: rect.y + rect.height + 8 };
  return { x: left + 8, y: rect.y + 40 };
}

/**
 * The selection moved by a drag (the recording controls' move handle): it keeps
 * its size and its corner stays inside the window.
 */
export function movedSelection(start: Rect, travel: Point, inner: Size): Rect {
  return {
    ...start,
    x: clamp(start.x + travel.x, 0, Math.max(0, inner.width - start.width)),
    y: clamp(start.y + travel.y, 0, Math.max(0, inner.height - start.height)),
  };
}

/** Any finite number from a host reply or payload, or null. */
export function readNumber(value: unknown): number | null {
  const number = typeof value === 'number' ? value : typeof value === 'string' ? Number(value) : NaN;
  return Number.isFinite(number) ? number : null;
}

/** A rectangle from a host reply, or null when any field is not a finite number. */
export function readRect(value: unknown): Rect | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  const x = readNumber(record.x);
  const y = readNumber(record.y);
  const width = readNumber(record.width);
  const height = readNumber(record.height);
  if (x === null || y === null || width === null || height === null) return null;
  return { x, y, width, height };
}

export function readRects(value: unknown): Rect[] {
  if (!Array.isArray(value)) return [];
  return value.map(readRect).filter((rect): rect is Rect => rect !== null);
}
