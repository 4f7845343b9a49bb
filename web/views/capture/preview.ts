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

/** How often painting held back looks again whether it may go on. */
const heldPauseMs = 16;

function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Sizes the canvas to the picture and paints it, once `held` lets it: a full-screen picture holds the
 * page for a few hundred milliseconds on a machine without a graphics processor, so while the user
 * drags a selection (which the window shows clear in its own copy meanwhile) the page follows the hand
 * first. False when the canvas gives no 2D context, or when `wanted` says the picture is not wanted any
 * more (the capture over, or a later one's picture on its way, which then owns the canvas).
 */
export async function paintPreview(
  canvas: HTMLCanvasElement,
  preview: PreviewPixels,
  wanted: () => boolean = () => true,
  held: () => boolean = () => false,
): Promise<boolean> {
  while (held() && wanted()) await pause(heldPauseMs);
  if (!wanted()) return false;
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
