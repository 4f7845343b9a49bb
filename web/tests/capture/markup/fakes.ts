// Test stand-ins for the markup editor: a canvas that records what is drawn
// (jsdom has no 2D canvas), and a clock whose timers run only when told.

import type { CanvasFactory, RasterCanvas } from '../../../views/capture/markup/canvases';
import type { Clock, TimerId } from '../../../views/capture/markup/editor';

export interface DrawnCanvas extends RasterCanvas {
  calls: string[];
}

/** Text is 0.5 em wide per character in the font's size, so widths are easy to predict. */
export function fontSize(font: string): number {
  const match = /(\d+(?:\.\d+)?)px/.exec(font);
  return match ? Number(match[1]) : 10;
}

export function fakeCanvasFactory(options: { ink?: boolean; png?: boolean } = {}): { factory: CanvasFactory; made: DrawnCanvas[] } {
  const made: DrawnCanvas[] = [];
  const factory: CanvasFactory = (width, height) => {
    const calls: string[] = [];
    const state: Record<string, unknown> = { font: '10px sans-serif' };
    const context = new Proxy(state, {
      get(target, key: string) {
        if (key === 'measureText') return (text: string) => ({ width: text.length * 0.5 * fontSize(String(target.font)) });
        if (key in target) return target[key];
        return (...args: unknown[]) => calls.push(`${key}(${args.map((a) => JSON.stringify(a)).join(',')})`);
      },
      set(target, key: string, value) {
        target[key] = value;
        calls.push(`${key}=${JSON.stringify(value)}`);
        return true;
      },
    }) as unknown as CanvasRenderingContext2D;
    const canvas: DrawnCanvas = {
      width,
      height,
      context,
      calls,
      pixels: () => {
        const data = new Uint8ClampedArray(width * height * 4);
        if (options.ink !== false) data.fill(200);
        return data;
      },
      pngDataUrl: () => (options.png === false ? null : 'data:image/png;base64,UE5H\n'),
    };
    made.push(canvas);
    return canvas;
  };
  return { factory, made };
}

export class FakeClock implements Clock {
  time = 0;
  private timers = new Map<number, { at: number; run: () => void }>();
  private next = 1;

  set(run: () => void, ms: number): TimerId {
    const id = this.next++;
    this.timers.set(id, { at: this.time + ms, run });
    return id as unknown as TimerId;
  }

  clear(id: TimerId): void {
    this.timers.delete(id as unknown as number);
  }

  now(): number {
    return this.time;
  }

  /** Moves time on, running every timer that falls due, in order. */
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.time = due[1].at;
      due[1].run();
    }
    this.time = end;
  }

  pending(): number {
    return this.timers.size;
  }
}

/** Lets promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

/** What a fake 2D context was asked to do that costs a pass over pixels. */
export interface PixelWork {
  reads: number;
  pixelsRead: number;
}

/**
 * Gives every canvas element a 2D context whose image data is real (zeroed) memory and whose drawing
 * calls do nothing, so the page's own pixel work runs as it does in the browser. Restore with the
 * returned function.
 */
export function installPixelCanvases(): { work: PixelWork; restore(): void } {
  const work: PixelWork = { reads: 0, pixelsRead: 0 };
  const original = HTMLCanvasElement.prototype.getContext;
  const context = (): CanvasRenderingContext2D => {
    const state: Record<string, unknown> = { font: '10px sans-serif' };
    return new Proxy(state, {
      get(target, key: string) {
        if (key === 'getImageData')
          return (_x: number, _y: number, width: number, height: number) => {
            work.reads += 1;
            work.pixelsRead += width * height;
            return { width, height, data: new Uint8ClampedArray(width * height * 4) };
          };
        if (key === 'measureText') return (text: string) => ({ width: text.length * 0.5 * fontSize(String(target.font)) });
        if (key in target) return target[key];
        return () => undefined;
      },
      set(target, key: string, value) {
        target[key] = value;
        return true;
      },
    }) as unknown as CanvasRenderingContext2D;
  };
  HTMLCanvasElement.prototype.getContext = function getContext() {
    return context();
  } as unknown as typeof original;
  return { work, restore: () => void (HTMLCanvasElement.prototype.getContext = original) };
}
