// The page-side fill of erases back to the original, kept incremental: a new
// erase is applied to the kept crop alone, and only a change of the selection
// or of earlier erases starts again from the pristine copy of the picture.

import { eraseMask, fillMasked } from './eraseFill';
import type { Box, EraseMark, PageMark } from './types';

export interface Patch {
  url: string;
  /** Position and size in stage units. */
  x: number;
  y: number;
  width: number;
  height: number;
}

interface FillState {
  box: Box;
  left: number;
  top: number;
  crop: ImageData;
  applied: EraseMark[];
  patches: Patch[];
}

function timed<T>(step: string, run: () => T): T {
  const start = performance.now();
  const result = run();
  console.debug(`erase-fill ${step} ${(performance.now() - start).toFixed(1)} ms`);
  return result;
}

export class EraseFiller {
  private pristine: ImageData | null = null;
  private state: FillState | null = null;

  /** Takes the pristine copy of the picture when there is none yet. */
  keepPristine(canvas: HTMLCanvasElement | null): void {
    if (this.pristine || !canvas || canvas.width === 0) return;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    this.pristine = timed('pristine', () => ctx.getImageData(0, 0, canvas.width, canvas.height));
  }

  /** A new picture: the pristine copy and the fill belong to the old one. */
  forget(): void {
    this.pristine = null;
    this.state = null;
  }

  private restore(canvas: HTMLCanvasElement): void {
    const state = this.state;
    const ctx = canvas.getContext('2d');
    if (!state || !this.pristine || !ctx) return;
    timed('restore', () => ctx.putImageData(this.pristine!, 0, 0, state.left, state.top, state.crop.width, state.crop.height));
  }

  /** Brings the fill up to date with the list and the selection; returns the patches to show. */
  update(canvas: HTMLCanvasElement | null, marks: readonly PageMark[], selection: Box | null, stage: { width: number; height: number }): Patch[] {
    const operations = marks.filter((mark): mark is EraseMark => mark.kind === 'erase' && mark.original);
    if (!canvas || !selection || operations.length === 0 || !(stage.width > 0) || !(stage.height > 0)) {
      if (canvas) this.restore(canvas);
      this.state = null;
      return [];
    }
    const state = this.state;
    const sameBox =
      state && state.box.x === selection.x && state.box.y === selection.y && state.box.width === selection.width && state.box.height === selection.height;
    const prefix = state && sameBox && state.applied.length <= operations.length && state.applied.every((op, i) => op === operations[i]);
    if (!prefix) {
      this.keepPristine(canvas);
      if (!this.pristine) return [];
      this.restore(canvas);
      this.state = this.startOver(canvas, selection, stage);
      if (!this.state) return [];
    }
    const current = this.state!;
    for (const operation of operations.slice(current.applied.length)) {
      current.applied.push(operation);
      const patch = this.apply(canvas, current, operation, stage);
      if (patch) current.patches.push(patch);
    }
    return current.patches;
  }

  private startOver(canvas: HTMLCanvasElement, box: Box, stage: { width: number; height: number }): FillState | null {
    const sx = canvas.width / stage.width;
    const sy = canvas.height / stage.height;
    const left = Math.max(0, Math.floor(box.x * sx));
    const top = Math.max(0, Math.floor(box.y * sy));
    const right = Math.min(canvas.width, Math.round((box.x + box.width) * sx));
    const bottom = Math.min(canvas.height, Math.round((box.y + box.height) * sy));
    if (right <= left || bottom <= top || !this.pristine) return null;
    const source = this.pristine;
    const crop = timed('crop', () => {
      const out = new ImageData(right - left, bottom - top);
      for (let y = 0; y < out.height; y += 1) {
        const from = ((top + y) * source.width + left) * 4;
        out.data.set(source.data.subarray(from, from + out.width * 4), y * out.width * 4);
      }
      return out;
    });
    return { box: { ...box }, left, top, crop, applied: [], patches: [] };
  }

  private apply(canvas: HTMLCanvasElement, state: FillState, mark: EraseMark, stage: { width: number; height: number }): Patch | null {
    const sx = canvas.width / stage.width;
    const sy = canvas.height / stage.height;
    const mask = timed('mask', () => eraseMask(mark, state.crop.width, state.crop.height, state.left, state.top, sx, sy));
    if (!mask.bounds) return null;
    const area = timed('fill', () => fillMasked({ width: state.crop.width, height: state.crop.height, data: state.crop.data }, mask));
    if (!area) return null;
    return timed('patch', () => {
      const part = new ImageData(area.width, area.height);
      for (let y = 0; y < area.height; y += 1) {
        const from = ((area.top + y) * state.crop.width + area.left) * 4;
        part.data.set(state.crop.data.subarray(from, from + area.width * 4), y * area.width * 4);
      }
      canvas.getContext('2d')?.putImageData(part, state.left + area.left, state.top + area.top);
      const patchCanvas = document.createElement('canvas');
      patchCanvas.width = area.width;
      patchCanvas.height = area.height;
      patchCanvas.getContext('2d')?.putImageData(part, 0, 0);
      return {
        url: patchCanvas.toDataURL(),
        x: (state.left + area.left) / sx,
        y: (state.top + area.top) / sy,
        width: area.width / sx,
        height: area.height / sy,
      };
    });
  }
}
