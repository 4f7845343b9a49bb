import { describe, expect, it } from 'vitest';
import { colourText, nextColourFormat, picturePixel, placeLoupe, readCells } from '../../views/capture/loupe';
import { readPreview } from '../../views/capture/preview';

describe('loupe', () => {
  it('writes a colour as hex, rgb and hsl', () => {
    expect(colourText(225, 90, 74, 'hex')).toBe('#E15A4A');
    expect(colourText(225, 90, 74, 'rgb')).toBe('225, 90, 74');
    expect(colourText(225, 90, 74, 'hsl')).toBe('6, 72%, 59%');
    expect(colourText(128, 128, 128, 'hsl')).toBe('0, 0%, 50%');
    expect(colourText(0, 0, 255, 'hsl')).toBe('240, 100%, 50%');
    expect(colourText(0, 255, 0, 'hsl')).toBe('120, 100%, 50%');
  });

  it('cycles the format back to hex after three switches', () => {
    expect(nextColourFormat(nextColourFormat(nextColourFormat('hex')))).toBe('hex');
    expect(nextColourFormat('hex')).toBe('rgb');
  });

  it('maps stage points to clamped picture pixels', () => {
    const stage = { width: 1000, height: 500 };
    const picture = { width: 2000, height: 1000 };
    expect(picturePixel({ x: 10.3, y: 5.2 }, stage, picture)).toEqual({ x: 20, y: 10 });
    expect(picturePixel({ x: 1000, y: 500 }, stage, picture)).toEqual({ x: 1999, y: 999 });
    expect(picturePixel({ x: 1, y: 1 }, stage, { width: 0, height: 10 })).toBeNull();
  });

  it('moves beside the pointer so that the loupe never covers it', () => {
    const area = { left: 0, top: 0, right: 1000, bottom: 800 };
    const cases: [number, number, number, number][] = [
      [100, 100, 116, 116],
      [950, 100, 874, 116],
      [100, 780, 116, 670],
      [950, 780, 816, 670],
    ];
    for (const [x, y, left, top] of cases) expect(placeLoupe({ x, y }, area), `${x},${y}`).toEqual({ x: left, y: top });
    // In an area too small to leave the pointer uncovered, the nearest centre wins (the first of equals).
    expect(placeLoupe({ x: 70, y: 70 }, { left: 0, top: 0, right: 140, bottom: 140 })).toEqual({ x: 14, y: 10 });
  });

  it('accepts only a full grid of numbers', () => {
    expect(readCells(new Array(660).fill(7))?.length).toBe(660);
    expect(readCells(new Array(659).fill(7))).toBeNull();
    expect(readCells([...new Array(659).fill(7), 'x'])).toBeNull();
  });
});

describe('preview bytes', () => {
  function preview(width: number, height: number, pixelBytes: number): ArrayBuffer {
    const buffer = new ArrayBuffer(8 + pixelBytes);
    const view = new DataView(buffer);
    view.setUint32(0, width, true);
    view.setUint32(4, height, true);
    new Uint8Array(buffer, 8).fill(9);
    return buffer;
  }

  it('reads the little-endian size and views the pixels in place', () => {
    const buffer = preview(3, 2, 24);
    const read = readPreview(buffer);
    expect(read).toMatchObject({ width: 3, height: 2 });
    expect(read?.pixels.buffer).toBe(buffer);
    expect(read?.pixels.byteOffset).toBe(8);
  });

  it('refuses a zero size, a wrong pixel count and a non-byte reply', () => {
    expect(readPreview(preview(0, 2, 0))).toBeNull();
    expect(readPreview(preview(3, 2, 23))).toBeNull();
    expect(readPreview(preview(3, 2, 28))).toBeNull();
    expect(readPreview({ width: 3 })).toBeNull();
  });
});
