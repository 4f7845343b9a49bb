// The pixel operations of a cover's preview: mosaic and blur of a rectangle
// and the brush mosaic, on RGBA bytes in image pixels. They show on the page
// what the host will render.

import { spacedPoints } from './boxes';
import type { Point } from './types';

export interface Pixels {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

/** Blocks of a side from the region's top-left; each, partial ones too, takes its rounded average. */
export function mosaic(image: Pixels, block: number): void {
  const side = Math.max(2, block);
  const { width, height, data } = image;
  for (let by = 0; by < height; by += side) {
    for (let bx = 0; bx < width; bx += side) {
      const right = Math.min(width, bx + side);
      const bottom = Math.min(height, by + side);
      const sum = [0, 0, 0, 0];
      for (let y = by; y < bottom; y += 1) {
        for (let x = bx; x < right; x += 1) {
          const i = (y * width + x) * 4;
          for (let c = 0; c < 4; c += 1) sum[c]! += data[i + c]!;
        }
      }
      const count = (right - bx) * (bottom - by);
      const mean = sum.map((value) => Math.round(value / count));
      for (let y = by; y < bottom; y += 1) {
        for (let x = bx; x < right; x += 1) {
          const i = (y * width + x) * 4;
          for (let c = 0; c < 4; c += 1) data[i + c] = mean[c]!;
        }
      }
    }
  }
}

function boxPass(data: Uint8ClampedArray, width: number, height: number, radius: number, horizontal: boolean): Uint8ClampedArray {
  const out = new Uint8ClampedArray(data.length);
  const span = 2 * radius + 1;
  const lines = horizontal ? height : width;
  const length = horizontal ? width : height;
  const index = (line: number, at: number): number => (horizontal ? line * width + at : at * width + line) * 4;
  for (let line = 0; line < lines; line += 1) {
    for (let c = 0; c < 4; c += 1) {
      let sum = 0;
      for (let k = -radius; k <= radius; k += 1) sum += data[index(line, Math.min(length - 1, Math.max(0, k)))! + c]!;
      for (let at = 0; at < length; at += 1) {
        out[index(line, at) + c] = Math.round(sum / span);
        const leaving = Math.max(0, at - radius);
        const entering = Math.min(length - 1, at + radius + 1);
        sum += data[index(line, entering) + c]! - data[index(line, leaving) + c]!;
      }
    }
  }
  return out;
}

/** A horizontal box average over 2r + 1 pixels with clamped edges, then a vertical one. */
export function blur(image: Pixels, radius: number): void {
  const r = Math.max(1, radius);
  const once = boxPass(image.data, image.width, image.height, r, true);
  image.data.set(boxPass(once, image.width, image.height, r, false));
}

/**
 * The brush mosaic: every sample along the path marks a square stamp; the
 * marked pixels are averaged per block of a grid anchored at the image's
 * top-left, so the blocks line up with the host's; unmarked pixels become
 * transparent.
 */
export function brushMosaic(
  image: Pixels,
  origin: { x: number; y: number },
  path: readonly Point[],
  scale: { x: number; y: number },
  amount: number,
  grain: number,
): void {
  const m = (scale.x + scale.y) / 2;
  const stamp = Math.max(1, Math.round(amount * m));
  const block = Math.max(2, Math.round(Math.max(4, grain) * m));
  const { width, height, data } = image;
  const marked = new Uint8Array(width * height);
  const points = path.length === 1 ? [path[0]!, path[0]!] : path;
  const samples: Point[] = points.length > 0 ? [points[0]!] : [];
  for (let i = 1; i < points.length; i += 1) samples.push(...spacedPoints(points[i - 1]!, points[i]!, Math.max(1, amount / 2)));
  for (const sample of samples) {
    const cx = sample.x * scale.x - origin.x;
    const cy = sample.y * scale.y - origin.y;
    const left = Math.round(cx - stamp / 2);
    const top = Math.round(cy - stamp / 2);
    for (let y = Math.max(0, top); y < Math.min(height, top + stamp); y += 1) {
      for (let x = Math.max(0, left); x < Math.min(width, left + stamp); x += 1) marked[y * width + x] = 1;
    }
  }
  const sums = new Map<number, number[]>();
  const keyOf = (x: number, y: number): number => Math.floor((y + origin.y) / block) * 1e6 + Math.floor((x + origin.x) / block);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (!marked[y * width + x]) continue;
      const key = keyOf(x, y);
      const sum = sums.get(key) ?? [0, 0, 0, 0];
      const i = (y * width + x) * 4;
      sum[0]! += data[i]!;
      sum[1]! += data[i + 1]!;
      sum[2]! += data[i + 2]!;
      sum[3]! += 1;
      sums.set(key, sum);
    }
  }
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const i = (y * width + x) * 4;
      if (!marked[y * width + x]) {
        data[i + 3] = 0;
        continue;
      }
      const sum = sums.get(keyOf(x, y))!;
      data[i] = Math.round(sum[0]! / sum[3]!);
      data[i + 1] = Math.round(sum[1]! / sum[3]!);
      data[i + 2] = Math.round(sum[2]! / sum[3]!);
      data[i + 3] = 255;
    }
  }
}
