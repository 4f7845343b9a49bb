// The masks that let an erase hide the marks drawn before it: a picture of
// the stage, opaque except inside the erases from a given one onwards, as an
// SVG data URL for a CSS mask. Built once per first erase and reused while
// the stage size and the list stay the same.

import { svgPath } from './lineGeometry';
import type { EraseMark, PageMark } from './types';

function holes(erases: readonly EraseMark[]): string {
  return erases
    .map((mark) =>
      mark.shape === 'rect'
        ? `<rect x="${mark.x}" y="${mark.y}" width="${mark.width}" height="${mark.height}" fill="black"/>`
        : `<path d="${svgPath(mark.points)}" fill="none" stroke="black" stroke-width="${mark.size}" stroke-linecap="round" stroke-linejoin="round"/>`,
    )
    .join('');
}

export function maskUrl(erases: readonly EraseMark[], width: number, height: number): string {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    `<mask id="m"><rect width="100%" height="100%" fill="white"/>${holes(erases)}</mask>` +
    `<rect width="100%" height="100%" fill="white" mask="url(#m)"/></svg>`;
  return `url("data:image/svg+xml;utf8,${encodeURIComponent(svg)}")`;
}

/** For each index, the first erase after it, or -1 when none follows. */
export function firstEraseAfter(marks: readonly PageMark[]): number[] {
  const out = new Array<number>(marks.length).fill(-1);
  let next = -1;
  for (let i = marks.length - 1; i >= 0; i -= 1) {
    out[i] = next;
    if (marks[i]!.kind === 'erase') next = i;
  }
  return out;
}

interface CachedMask {
  width: number;
  height: number;
  list: readonly PageMark[];
  url: string;
}

export class MaskCache {
  private cache = new Map<number, CachedMask>();

  /** The mask for the erases from `first` on; while a fill is running a stale one is kept. */
  maskFor(marks: readonly PageMark[], first: number, width: number, height: number, filling: boolean): string | null {
    const cached = this.cache.get(first);
    if (cached && cached.width === width && cached.height === height && (cached.list === marks || filling)) return cached.url;
    if (filling) return cached?.url ?? null;
    const erases = marks.slice(first).filter((mark): mark is EraseMark => mark.kind === 'erase');
    const url = maskUrl(erases, width, height);
    this.cache.set(first, { width, height, list: marks, url });
    return url;
  }

  clear(): void {
    this.cache.clear();
  }
}
