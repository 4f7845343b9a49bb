// The geometry of a line mark in stage units: curve smoothing, arrow heads and
// the trimming that lets the heads' tips sit at the line's ends. The host
// builds the same path in image pixels, so the page's preview and the copy
// agree.

import type { Box, LineMark, Point } from './types';

export type HeadPiece =
  | { kind: 'polygon'; points: Point[] }
  | { kind: 'polyline'; points: Point[]; width: number }
  | { kind: 'disk'; center: Point; radius: number };

export interface LineGeometry {
  /** The trimmed path the stroke follows. */
  path: Point[];
  /** End head pieces first, then the start head's. */
  heads: HeadPiece[];
}

const add = (a: Point, b: Point): Point => ({ x: a.x + b.x, y: a.y + b.y });
const sub = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });
const mul = (a: Point, k: number): Point => ({ x: a.x * k, y: a.y * k });
const len = (a: Point): number => Math.hypot(a.x, a.y);

/** Cubic Hermite smoothing of a curve through its points. */
export function smoothCurve(points: readonly Point[]): Point[] {
  if (points.length < 3) return [...points];
  const last = points.length - 1;
  const out: Point[] = [points[0]!];
  for (let i = 0; i < last; i += 1) {
    const p0 = points[i]!;
    const p1 = points[i + 1]!;
    const before = points[Math.max(0, i - 1)]!;
    const after = points[Math.min(last, i + 2)]!;
    const t0 = mul(sub(p1, before), 0.8);
    const t1 = mul(sub(after, p0), 0.8);
    const k = Math.min(80, Math.max(4, Math.ceil(len(sub(p1, p0)) / 4)));
    for (let j = 1; j <= k; j += 1) {
      const t = j / k;
      const t2 = t * t;
      const t3 = t2 * t;
      const h00 = 2 * t3 - 3 * t2 + 1;
      const h10 = t3 - 2 * t2 + t;
      const h01 = 3 * t2 - 2 * t3;
      const h11 = t3 - t2;
      out.push({
        x: h00 * p0.x + h10 * t0.x + h01 * p1.x + h11 * t1.x,
        y: h00 * p0.y + h10 * t0.y + h01 * p1.y + h11 * t1.y,
      });
    }
  }
  return out;
}

export function pathLength(path: readonly Point[]): number {
  let total = 0;
  for (let i = 1; i < path.length; i += 1) total += len(sub(path[i]!, path[i - 1]!));
  return total;
}

/** The size of a line's heads: at most 3 x stroke + 10, and a share of the line's length. */
export function headSize(length: number, stroke: number, bothHeads: boolean): number {
  return Math.max(1, Math.min(3 * stroke + 10, (bothHeads ? 0.5 : 0.9) * length));
}

function headDirection(path: readonly Point[], g: number): Point {
  const tip = path[path.length - 1]!;
  let from = path[0]!;
  for (let i = path.length - 2; i >= 0; i -= 1) {
    if (len(sub(tip, path[i]!)) >= 0.6 * g) {
      from = path[i]!;
      break;
    }
  }
  const d = sub(tip, from);
  const l = len(d);
  return l < 1e-6 ? { x: 1, y: 0 } : mul(d, 1 / l);
}

/** The pieces of one head and how much of the path it replaces. */
export function headPieces(kind: string, tip: Point, u: Point, g: number, w: number): { pieces: HeadPiece[]; cut: number } {
  const p = { x: -u.y, y: u.x };
  const at = (back: number, side: number): Point => add(add(tip, mul(u, -back * g)), mul(p, side * g));
  switch (kind) {
    case 'triangle':
      return { pieces: [{ kind: 'polygon', points: [tip, at(1, 0.4), at(1, -0.4)] }], cut: 0.85 * g };
    case 'open':
      return { pieces: [{ kind: 'polyline', points: [at(0.9, 0.45), tip, at(0.9, -0.45)], width: Math.max(w, 1) }], cut: 0.3 * w };
    case 'stealth':
      return { pieces: [{ kind: 'polygon', points: [tip, at(1, 0.45), at(0.7, 0), at(1, -0.45)] }], cut: 0.6 * g };
    case 'dot':
      return { pieces: [{ kind: 'disk', center: at(0.32, 0), radius: 0.32 * g }], cut: 0.32 * g };
    case 'diamond':
      return { pieces: [{ kind: 'polygon', points: [tip, at(0.5, 0.3), at(1, 0), at(0.5, -0.3)] }], cut: 0.8 * g };
    case 'bar':
      return { pieces: [{ kind: 'polyline', points: [at(0, -0.4), at(0, 0.4)], width: Math.max(w, 1) }], cut: 0 };
    default:
      return { pieces: [], cut: 0 };
  }
}

/** Shortens the path's end by c; a path used up becomes two copies of its first point. */
export function trimEnd(path: readonly Point[], cut: number): Point[] {
  if (path.length < 2 || cut <= 0) return [...path];
  const out = [...path];
  let rest = cut;
  while (out.length >= 2) {
    const b = out[out.length - 1]!;
    const a = out[out.length - 2]!;
    const e = len(sub(b, a));
    if (rest < e) {
      out[out.length - 1] = add(a, mul(sub(b, a), (e - rest) / e));
      return out;
    }
    rest -= e;
    out.pop();
    if (out.length === 1) return [out[0]!, out[0]!];
  }
  return out;
}

export function trimStart(path: readonly Point[], cut: number): Point[] {
  return trimEnd([...path].reverse(), cut).reverse();
}

/** The drawn path and head pieces of a line, as the stage and the host draw them. */
export function lineGeometry(mark: Pick<LineMark, 'mode' | 'points' | 'stroke' | 'arrow' | 'startHead' | 'endHead'>): LineGeometry {
  const smoothed = mark.mode === 'curve' ? smoothCurve(mark.points) : [...mark.points];
  if (smoothed.length < 2 || !mark.arrow) return { path: smoothed, heads: [] };
  const hasEnd = mark.endHead !== 'none';
  const hasStart = mark.startHead !== 'none';
  const g = headSize(pathLength(smoothed), mark.stroke, hasEnd && hasStart);
  const heads: HeadPiece[] = [];
  let path = smoothed;
  if (hasEnd) {
    const end = headPieces(mark.endHead, smoothed[smoothed.length - 1]!, headDirection(smoothed, g), g, mark.stroke);
    heads.push(...end.pieces);
    path = trimEnd(path, end.cut);
  }
  if (hasStart) {
    const reversed = [...smoothed].reverse();
    const start = headPieces(mark.startHead, reversed[reversed.length - 1]!, headDirection(reversed, g), g, mark.stroke);
    heads.push(...start.pieces);
    path = trimStart(path, start.cut);
  }
  return { path, heads };
}

/** The box of the drawn path and head pieces (a dot counted by its square). */
export function lineBounds(geometry: LineGeometry): Box {
  const points: Point[] = [...geometry.path];
  for (const piece of geometry.heads) {
    if (piece.kind === 'disk') {
      points.push(add(piece.center, { x: -piece.radius, y: -piece.radius }), add(piece.center, { x: piece.radius, y: piece.radius }));
    } else points.push(...piece.points);
  }
  if (points.length === 0) return { x: 0, y: 0, width: 0, height: 0 };
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

/** An SVG path through points; a single point is a zero-length segment so round caps still show a dot. */
export function svgPath(points: readonly Point[]): string {
  if (points.length === 0) return '';
  const first = points[0]!;
  if (points.length === 1) return `M${first.x} ${first.y}L${first.x} ${first.y}`;
  return points.map((p, i) => `${i === 0 ? 'M' : 'L'}${p.x} ${p.y}`).join('');
}
