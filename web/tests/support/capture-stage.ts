// What a capture view test needs of a page without layout or canvas: a stage
// of 1000 x 500 CSS pixels at the window's origin, a canvas that accepts every
// drawing call, preview bytes in the host's format, and a bounded wait.

import { act } from 'react';
import { expect, vi } from 'vitest';

export function mockStage(): void {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () => new Proxy({}, { get: () => () => undefined }) as unknown as CanvasRenderingContext2D,
  );
  if (typeof globalThis.ImageData === 'undefined') vi.stubGlobal('ImageData', class {});
  vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(1000);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(500);
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 1000, 500));
}

export function previewBytes(width: number, height: number): ArrayBuffer {
  const buffer = new ArrayBuffer(8 + width * height * 4);
  new DataView(buffer).setUint32(0, width, true);
  new DataView(buffer).setUint32(4, height, true);
  return buffer;
}

/** Lets replies and timers run until the check holds, for at most about 600 ms of quiet rounds. */
export async function waitFor(check: () => boolean): Promise<void> {
  for (let round = 0; round < 60 && !check(); round += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  expect(check()).toBe(true);
}
