// What dragging a shape's handles does: moving, resizing from any side of a
// rotated box, rotating about the centre and setting the corner radius. Every
// rule starts from the shape as it was when the press happened.

import type { Box, Point, ShapeMark } from './types';

export type HandleName =
  | 'move'
  | 'n'
  | 's'
  | 'e'
  | 'w'
  | 'nw'
  | 'ne'
  | 'se'
  | 'sw'
  | 'rnw'
  | 'rne'
  | 'rse'
  | 'rsw'
  | 'cnw'
  | 'cne'
  | 'cse'
  | 'csw';

export const minSide = 8;
const radians = (degrees: number): number => (degrees * Math.PI) / 180;

export function shapeCentre(shape: Box): Point {
  return { x: shape.x + shape.width / 2, y: shape.y + shape.height / 2 };
}

function turn(p: Point, degrees: number): Point {
  const a = radians(degrees);
  return { x: p.x * Math.cos(a) - p.y * Math.sin(a), y: p.x * Math.sin(a) + p.y * Math.cos(a) };
}

/** The pointer in the shape's own frame: (0, 0) is its unrotated top-left corner. */
export function localPoint(shape: ShapeMark, pointer: Point): Point {
  const c = shapeCentre(shape);
  const back = turn({ x: pointer.x - c.x, y: pointer.y - c.y }, -shape.rotation);
  return { x: back.x + shape.width / 2, y: back.y + shape.height / 2 };
}

export function rotateTo(shape: ShapeMark, press: Point, pointer: Point): number {
  const c = shapeCentre(shape);
  const before = Math.atan2(press.y - c.y, press.x - c.x);
  const after = Math.atan2(pointer.y - c.y, pointer.x - c.x);
  return shape.rotation + ((after - before) * 180) / Math.PI;
}

/** A resized box that keeps its opposite edges, turned back into stage coordinates. */
export function resizeTo(shape: ShapeMark, handle: HandleName, pointer: Point): Pick<ShapeMark, 'x' | 'y' | 'width' | 'height' | 'shape' | 'radius'> {
  const { x: lx, y: ly } = localPoint(shape, pointer);
  let left = 0;
  let top = 0;
  let right = shape.width;
  let bottom = shape.height;
  if (handle.includes('n')) top = Math.min(ly, shape.height - minSide);
  if (handle.includes('s')) bottom = Math.max(minSide, ly);
  if (handle.includes('w')) left = Math.min(lx, shape.width - minSide);
  if (handle.includes('e')) right = Math.max(minSide, lx);
  const width = right - left;
  const height = bottom - top;
  // The new box's centre, in the shape's frame relative to its old centre, turned into the stage.
  const shift = turn({ x: (left + right) / 2 - shape.width / 2, y: (top + bottom) / 2 - shape.height / 2 }, shape.rotation);
  const c = shapeCentre(shape);
  const kind = shape.shape === 'circle' && Math.abs(width - height) > 1 ? 'ellipse' : shape.shape;
  return {
    x: c.x + shift.x - width / 2,
    y: c.y + shift.y - height / 2,
    width,
    height,
    shape: kind,
    radius: kind === 'rect' ? shape.radius : 0,
  };
}

export function radiusFrom(shape: ShapeMark, handle: HandleName, pointer: Point): number {
  const { x: lx, y: ly } = localPoint(shape, pointer);
  const w = shape.width;
  const h = shape.height;
  const raw =
    handle === 'cnw' ? Math.min(lx, ly) : handle === 'cne' ? Math.min(w - lx, ly) : handle === 'cse' ? Math.min(w - lx, h - ly) : Math.min(lx, h - ly);
  return Math.min(Math.min(90, w / 2, h / 2), Math.max(0, Math.round(raw)));
}

/** A moved box shifted to lie inside the selection when it fits. */
export function keepMovedInside(box: Box, selection: Box): Box {
  const x = Math.max(selection.x, Math.min(box.x, selection.x + selection.width - box.width));
  const y = Math.max(selection.y, Math.min(box.y, selection.y + selection.height - box.height));
  return { ...box, x, y };
}

/** A resized box cut at the selection's edges, keeping at least 8 by 8. */
export function keepResizedInside(box: Box, selection: Box): Box {
  const left = Math.max(box.x, selection.x);
  const top = Math.max(box.y, selection.y);
  const right = Math.min(box.x + box.width, selection.x + selection.width);
  const bottom = Math.min(box.y + box.height, selection.y + selection.height);
  const width = Math.max(minSide, right - left);
  const height = Math.max(minSide, bottom - top);
  return { x: Math.min(left, selection.x + selection.width - width), y: Math.min(top, selection.y + selection.height - height), width, height };
}

/** Whether the shape is close enough to upright to be kept inside the selection. */
export function nearlyUpright(rotation: number): boolean {
  return Math.abs(rotation) < 0.5;
}

/** Where a radius handle sits, inset from its corner. */
export function radiusHandleInset(shape: Pick<ShapeMark, 'radius' | 'width' | 'height'>): { rx: number; ry: number } {
  return {
    rx: Math.min(Math.max(shape.radius, 10), Math.max(10, shape.width / 2 - 4)),
    ry: Math.min(Math.max(shape.radius, 10), Math.max(10, shape.height / 2 - 4)),
  };
}

/** One step of a handle drag: the shape as it now is. */
export function dragShape(start: ShapeMark, handle: HandleName, press: Point, pointer: Point, selection: Box | null): ShapeMark {
  if (handle === 'move') {
    const moved = { ...start, x: start.x + pointer.x - press.x, y: start.y + pointer.y - press.y };
    if (!selection || !nearlyUpright(start.rotation)) return moved;
    return { ...moved, ...keepMovedInside(moved, selection) };
  }
  if (handle.startsWith('r') && handle.length === 3) return { ...start, rotation: rotateTo(start, press, pointer) };
  if (handle.startsWith('c') && handle.length === 3) return { ...start, radius: radiusFrom(start, handle, pointer) };
  const resized = { ...start, ...resizeTo(start, handle, pointer) };
  if (!selection || !nearlyUpright(start.rotation)) return resized;
  return { ...resized, ...keepResizedInside(resized, selection) };
}
