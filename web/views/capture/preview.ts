// The frozen picture the host sends as raw bytes: width and height as
// little-endian 32-bit numbers, then the RGBA pixels. The pixels are viewed in
// place (no copy) and handed to the canvas as they are.

export interface PreviewPixels {
  width: number;
  height: number;
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

/** The picture in a reply, or null when the reply is malformed (never painted, never revealed). */
export function readPreview(reply: unknown): PreviewPixels | null {
  if (!(reply instanceof ArrayBuffer) || reply.byteLength < 8) return null;
  const header = new DataView(reply, 0, 8);
  const width = header.getUint32(0, true);
  const height = header.getUint32(4, true);
  if (width === 0 || height === 0) return null;
  if (reply.byteLength - 8 !== width * height * 4) return null;
  return { width, height, pixels: new Uint8ClampedArray(reply, 8) };
}

/** Sizes the canvas to the picture and paints it; false when the canvas gives no 2D context. */
export function paintPreview(canvas: HTMLCanvasElement, preview: PreviewPixels): boolean {
  canvas.width = preview.width;
  canvas.height = preview.height;
  const context = canvas.getContext('2d', { alpha: false });
  if (!context) return false;
  context.putImageData(new ImageData(preview.pixels, preview.width, preview.height), 0, 0);
  return true;
}

/**
 * Gives the canvas's pixels back once the capture is closed: a canvas keeps its whole picture (33 MB
 * for a 3840x2160 screen) for as long as it has that size, while the overlay waits for the next capture.
 */
export function releasePreview(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

/** Resolves after two animation frames or 200 ms, whichever comes first. */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const finish = (): void => {
      if (done) return;
      done = true;
      resolve();
    };
    const timer = setTimeout(finish, 200);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        finish();
      }),
    );
  });
}
