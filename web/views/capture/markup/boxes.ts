// Geometry of boxes, points and paths in stage units, shared by the tool
// handlers, the hit tests and the previews.

import type { Box, Point } from './types';

export function normalBox(a: Point, b: Point): Box {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
}

/** The overlap of two boxes; no overlap gives a width or height of 0. */
export function intersectBox(a: Box, b: Box): Box {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const right = Math.min(a.x + a.width, b.x + b.width);
  const bottom = Math.min(a.y + a.height, b.y + b.height);
  return { x, y, width: Math.max(0, right - x), height: Math.max(0, bottom - y) };
}

/** Edges included. */
export function insideBox(p: Point, box: Box): boolean {
  return p.x >= box.x && p.x <= box.x + box.width && p.y >= box.y && p.y <= box.y + box.height;
}

/**
 * The Shift-drawn square: side max(|dx|, |dy|) from the start toward the
 * pointer, clipped to the selection, then cut to its smaller side so it stays
 * square.
 */
export function squareBox(start: Point, pointer: Point, selection: Box): Box {
  const side = Math.max(Math.abs(pointer.x - start.x), Math.abs(pointer.y - start.y));
  const sx = pointer.x < start.x ? -1 : 1;
  const sy = pointer.y < start.y ? -1 : 1;
  const clipped = intersectBox(normalBox(start, { x: start.x + sx * side, y: start.y + sy * side }), selection);
  const cut = Math.min(clipped.width, clipped.height);
  const x = sx < 0 ? clipped.x + clipped.width - cut : clipped.x;
  const y = sy < 0 ? clipped.y + clipped.height - cut : clipped.y;
  return { x, y, width: cut, height: cut };
}

export function pointsBox(points: readonly Point[]): Box {
  if (points.length === 0) return { x: 0, y: 0, width: 0, height: 0 };
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const p of points) {
    left = Math.min(left, p.x);
    top = Math.min(top, p.y);
    right = Math.max(right, p.x);
    bottom = Math.max(bottom, p.y);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** A brush path's box grown by half the brush on every side, at least 1 by 1. */
export function brushBox(points: readonly Point[], size: number): Box {
  if (points.length === 0) return { x: 0, y: 0, width: 1, height: 1 };
  const box = pointsBox(points);
  const half = size / 2;
  return {
    x: box.x - half,
    y: box.y - half,
    width: Math.max(1, box.width + size),
    height: Math.max(1, box.height + size),
  };
}

export function growBox(box: Box, by: number): Box {
  return { x: box.x - by, y: box.y - by, width: box.width + 2 * by, height: box.height + 2 * by };
}

/** ceil(length / spacing) equal steps from a (excluded) to b (included), at least one. */
export function spacedPoints(a: Point, b: Point, spacing: number): Point[] {
  const length = Math.hypot(b.x - a.x, b.y - a.y);
  const steps = Math.max(1, Math.ceil(length / Math.max(spacing, 1e-9)));
  const points: Point[] = [];
  for (let i = 1; i <= steps; i += 1) {
    const t = i / steps;
    points.push({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
  }
  return points;
}

export function segmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const lengthSq = dx * dx + dy * dy;
  const t = lengthSq === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** To the single point for one point; infinite for none. */
export function polylineDistance(p: Point, points: readonly Point[]): number {
  if (points.length === 0) return Infinity;
  const first = points[0]!;
  if (points.length === 1) return Math.hypot(p.x - first.x, p.y - first.y);
  let best = Infinity;
  for (let i = 1; i < points.length; i += 1) best = Math.min(best, segmentDistance(p, points[i - 1]!, points[i]!));
  return best;
}

export function clampPoint(p: Point, box: Box): Point {
  return {
    x: Math.min(box.x + box.width, Math.max(box.x, p.x)),
    y: Math.min(box.y + box.height, Math.max(box.y, p.y)),
  };
}

export function sameBox(a: Box | null, b: Box | null): boolean {
  if (!a || !b) return a === b;
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}
