// The page's own fill of an erase back to the original: which pixels an erase
// covers, and a content-aware fill of them from the pixels around (a
// weighted pyramid, then smoothing passes), so the preview shows what the
// host will render.

import type { EraseMark, Point } from './types';

export interface Crop {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

export interface EraseMask {
  bits: Uint8Array;
  /** Bounding box of the marked pixels; null when none is marked. */
  bounds: { left: number; top: number; right: number; bottom: number } | null;
}

/** The pixels of a crop an erase covers; the crop starts at (ox, oy) in canvas pixels. */
export function eraseMask(mark: EraseMark, width: number, height: number, ox: number, oy: number, sx: number, sy: number): EraseMask {
  const bits = new Uint8Array(width * height);
  let bounds: EraseMask['bounds'] = null;
  const mark1 = (x: number, y: number): void => {
    bits[y * width + x] = 1;
    if (!bounds) bounds = { left: x, top: y, right: x, bottom: y };
    else {
      bounds.left = Math.min(bounds.left, x);
      bounds.top = Math.min(bounds.top, y);
      bounds.right = Math.max(bounds.right, x);
      bounds.bottom = Math.max(bounds.bottom, y);
    }
  };
  if (mark.shape === 'rect') {
    const x0 = Math.max(0, Math.round(mark.x * sx) - ox);
    const x1 = Math.min(width, Math.round((mark.x + mark.width) * sx) - ox);
    const y0 = Math.max(0, Math.round(mark.y * sy) - oy);
    const y1 = Math.min(height, Math.round((mark.y + mark.height) * sy) - oy);
    for (let y = y0; y < y1; y += 1) for (let x = x0; x < x1; x += 1) mark1(x, y);
    return { bits, bounds };
  }
  if (mark.points.length === 0) return { bits, bounds };
  const pts: Point[] = mark.points.map((p) => ({ x: Math.round(p.x * sx) - ox, y: Math.round(p.y * sy) - oy }));
  if (pts.length === 1) pts.push(pts[0]!);
  const rb = (mark.size * sx) / 2;
  const grow = Math.ceil(rb) + 1;
  for (let i = 1; i < pts.length; i += 1) {
    const a = pts[i - 1]!;
    const b = pts[i]!;
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const lengthSq = dx * dx + dy * dy;
    const left = Math.max(0, Math.floor(Math.min(a.x, b.x)) - grow);
    const right = Math.min(width - 1, Math.ceil(Math.max(a.x, b.x)) + grow);
    const top = Math.max(0, Math.floor(Math.min(a.y, b.y)) - grow);
    const bottom = Math.min(height - 1, Math.ceil(Math.max(a.y, b.y)) + grow);
    for (let y = top; y <= bottom; y += 1) {
      for (let x = left; x <= right; x += 1) {
        const px = x + 0.5;
        const py = y + 0.5;
        const t = lengthSq === 0 ? 0 : Math.max(0, Math.min(1, ((px - a.x) * dx + (py - a.y) * dy) / lengthSq));
        if (Math.hypot(px - (a.x + t * dx), py - (a.y + t * dy)) <= rb) mark1(x, y);
      }
    }
  }
  return { bits, bounds };
}

interface Level {
  width: number;
  height: number;
  /** r, g, b per pixel. */
  colour: Float32Array;
  weight: Float32Array;
}

function halve(level: Level): Level {
  const width = Math.ceil(level.width / 2);
  const height = Math.ceil(level.height / 2);
  const colour = new Float32Array(width * height * 3);
  const weight = new Float32Array(width * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      let w = 0;
      let count = 0;
      const sum = [0, 0, 0];
      for (let dy = 0; dy < 2; dy += 1) {
        for (let dx = 0; dx < 2; dx += 1) {
          const fx = 2 * x + dx;
          const fy = 2 * y + dy;
          if (fx >= level.width || fy >= level.height) continue;
          const i = fy * level.width + fx;
          const wi = level.weight[i]!;
          count += 1;
          w += wi;
          for (let c = 0; c < 3; c += 1) sum[c]! += level.colour[i * 3 + c]! * wi;
        }
      }
      const o = y * width + x;
      weight[o] = w / count;
      for (let c = 0; c < 3; c += 1) colour[o * 3 + c] = w > 0 ? sum[c]! / w : 0;
    }
  }
  return { width, height, colour, weight };
}

function sampleBilinear(level: Level, x: number, y: number, c: number): number {
  const cx = Math.min(level.width - 1, Math.max(0, x));
  const cy = Math.min(level.height - 1, Math.max(0, y));
  const x0 = Math.floor(cx);
  const y0 = Math.floor(cy);
  const x1 = Math.min(level.width - 1, x0 + 1);
  const y1 = Math.min(level.height - 1, y0 + 1);
  const fx = cx - x0;
  const fy = cy - y0;
  const at = (px: number, py: number): number => level.colour[(py * level.width + px) * 3 + c]!;
  return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

/** Fills the masked pixels of the crop from their surroundings; returns the filled area or null. */
export function fillMasked(crop: Crop, mask: EraseMask): { left: number; top: number; width: number; height: number } | null {
  const b = mask.bounds;
  if (!b) return null;
  const margin = Math.max(24, Math.floor(Math.max(b.right - b.left + 1, b.bottom - b.top + 1) / 4));
  const left = Math.max(0, b.left - margin);
  const top = Math.max(0, b.top - margin);
  const right = Math.min(crop.width - 1, b.right + margin);
  const bottom = Math.min(crop.height - 1, b.bottom + margin);
  const width = right - left + 1;
  const height = bottom - top + 1;
  const base: Level = { width, height, colour: new Float32Array(width * height * 3), weight: new Float32Array(width * height) };
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const src = (top + y) * crop.width + left + x;
      const o = y * width + x;
      base.weight[o] = mask.bits[src] ? 0 : 1;
      for (let c = 0; c < 3; c += 1) base.colour[o * 3 + c] = crop.data[src * 4 + c]!;
    }
  }
  const levels: Level[] = [base];
  while (levels[levels.length - 1]!.width > 1 || levels[levels.length - 1]!.height > 1) levels.push(halve(levels[levels.length - 1]!));
  const coarsest = levels[levels.length - 1]!;
  if (!(coarsest.weight[0]! > 0)) coarsest.colour.fill(255);
  for (let l = levels.length - 2; l >= 0; l -= 1) {
    const fine = levels[l]!;
    const coarse = levels[l + 1]!;
    for (let y = 0; y < fine.height; y += 1) {
      for (let x = 0; x < fine.width; x += 1) {
        const o = y * fine.width + x;
        const w = fine.weight[o]!;
        if (w >= 1) continue;
        for (let c = 0; c < 3; c += 1) {
          const up = sampleBilinear(coarse, (x + 0.5) / 2 - 0.5, (y + 0.5) / 2 - 0.5, c);
          fine.colour[o * 3 + c] = fine.colour[o * 3 + c]! * w + (1 - w) * up;
        }
      }
    }
  }
  const masked = (x: number, y: number): boolean => mask.bits[(top + y) * crop.width + left + x] === 1;
  for (let pass = 0; pass < 24; pass += 1) {
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        if (!masked(x, y)) continue;
        const sum = [0, 0, 0];
        let count = 0;
        for (const [nx, ny] of [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]] as const) {
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          count += 1;
          for (let c = 0; c < 3; c += 1) sum[c]! += base.colour[(ny * width + nx) * 3 + c]!;
        }
        for (let c = 0; c < 3; c += 1) base.colour[(y * width + x) * 3 + c] = sum[c]! / count;
      }
    }
  }
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (!masked(x, y)) continue;
      const dst = ((top + y) * crop.width + left + x) * 4;
      for (let c = 0; c < 3; c += 1) crop.data[dst + c] = Math.round(base.colour[(y * width + x) * 3 + c]!);
      crop.data[dst + 3] = 255;
    }
  }
  return { left, top, width, height };
}
