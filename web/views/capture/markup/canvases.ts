// Canvases for the page's own rasters. Only the page has the fonts, so texts,
// watermarks and step notes are drawn here and sent to the host as pixels.
// The factory is replaceable so the raster rules can be checked without a
// browser's canvas.

export interface RasterCanvas {
  readonly width: number;
  readonly height: number;
  readonly context: CanvasRenderingContext2D;
  /** The canvas's RGBA bytes, rows from the top, not premultiplied. */
  pixels(): Uint8ClampedArray;
  /** The canvas as a PNG data URL, or null when the canvas cannot export one. */
  pngDataUrl(): string | null;
  /** Placed invisibly in the document while drawing, for engines that draw detached canvases lazily. */
  attach?(): () => void;
}

export type CanvasFactory = (width: number, height: number) => RasterCanvas | null;

function browserCanvas(width: number, height: number): RasterCanvas | null {
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = canvas.getContext('2d', { willReadFrequently: true });
  } catch {
    context = null;
  }
  if (!context) return null;
  const ctx = context;
  return {
    width,
    height,
    context: ctx,
    pixels: () => ctx.getImageData(0, 0, width, height).data,
    pngDataUrl: () => {
      try {
        return canvas.toDataURL('image/png');
      } catch {
        return null;
      }
    },
    attach: () => {
      canvas.style.cssText = 'position:fixed;left:-100000px;top:0;visibility:hidden;pointer-events:none';
      document.body.appendChild(canvas);
      return () => canvas.remove();
    },
  };
}

let factory: CanvasFactory = browserCanvas;
let measurer: RasterCanvas | null = null;

export function makeCanvas(width: number, height: number): RasterCanvas | null {
  return factory(Math.max(1, Math.round(width)), Math.max(1, Math.round(height)));
}

/** Width of a text in a CSS font, measured on one shared canvas. */
export function measureText(text: string, font: string): number {
  measurer ??= factory(1, 1);
  if (!measurer) return 0;
  measurer.context.font = font;
  return measurer.context.measureText(text).width;
}

/** Replaces the canvas factory; returns the one it replaced. */
export function setCanvasFactory(next: CanvasFactory): CanvasFactory {
  const previous = factory;
  factory = next;
  measurer = null;
  return previous;
}

/** Standard base64 of bytes, built in chunks so large rasters do not overflow the argument list. */
export function bytesToBase64(bytes: Uint8Array | Uint8ClampedArray): string {
  const chunk = 32766;
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += chunk) {
    parts.push(String.fromCharCode(...bytes.subarray(i, i + chunk)));
  }
  return btoa(parts.join(''));
}
