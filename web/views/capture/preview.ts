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

/** How long one strip of the picture may hold the page before the user's input gets its turn. */
const stripBudgetMs = 8;

/** How often painting held back looks again whether it may go on. */
const heldPauseMs = 16;

function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Lets the page's pending input and drawing go first: a task after theirs, without a timer's delay. */
function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * Sizes the canvas to the picture and paints it strip by strip, giving the page's input its turn
 * between strips: a full-screen picture takes a few hundred milliseconds to paint in one go on a
 * machine without a graphics processor, during which a drag the user began would not be followed.
 * While `held` says so (the user is dragging a selection, which the window shows clear meanwhile),
 * painting waits, so that the page answers the hand at once.
 * False when the canvas gives no 2D context, or when `wanted` says the picture is not wanted any more
 * (the capture over, or a later one's picture on its way, which then owns the canvas).
 */
export async function paintPreview(
  canvas: HTMLCanvasElement,
  preview: PreviewPixels,
  wanted: () => boolean = () => true,
  held: () => boolean = () => false,
): Promise<boolean> {
  canvas.width = preview.width;
  canvas.height = preview.height;
  const context = canvas.getContext('2d', { alpha: false });
  if (!context) return false;
  const image = new ImageData(preview.pixels, preview.width, preview.height);
  let rows = 64;
  for (let top = 0; top < preview.height; ) {
    const started = performance.now();
    const height = Math.min(rows, preview.height - top);
    context.putImageData(image, 0, 0, 0, top, preview.width, height);
    top += height;
    // The strip's height follows the time one took, so each holds the page about as long as the budget.
    const took = performance.now() - started;
    rows = Math.max(8, Math.round((height * stripBudgetMs) / Math.max(took, 0.5)));
    if (top < preview.height) await nextTask();
    while (held() && wanted()) await pause(heldPauseMs);
    if (!wanted()) return false;
  }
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
