import { describe, expect, it } from 'vitest';
import { blur, brushMosaic, mosaic, type Pixels } from '../../../views/capture/markup/coverPixels';
import { eraseMask, fillMasked } from '../../../views/capture/markup/eraseFill';
import type { EraseMark } from '../../../views/capture/markup/types';

function image(width: number, height: number, at: (x: number, y: number) => [number, number, number, number]): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) data.set(at(x, y), (y * width + x) * 4);
  return { width, height, data };
}
const px = (p: Pixels, x: number, y: number): number[] => [...p.data.subarray((y * p.width + x) * 4, (y * p.width + x) * 4 + 4)];

describe('cover previews', () => {
  it('averages each mosaic block, partial blocks at the edges included', () => {
    const p = image(3, 1, (x) => [x === 2 ? 101 : x * 10, 0, 0, 255]);
    mosaic(p, 2);
    expect([px(p, 0, 0), px(p, 1, 0), px(p, 2, 0)]).toEqual([[5, 0, 0, 255], [5, 0, 0, 255], [101, 0, 0, 255]]);
  });

  it('blurs with a box of 2r + 1 and clamped edges', () => {
    const p = image(5, 1, (x) => [x === 2 ? 255 : 0, 0, 0, 255]);
    blur(p, 1);
    expect([0, 1, 2, 3, 4].map((x) => px(p, x, 0)[0])).toEqual([0, 85, 85, 85, 0]);
  });

  it('pixelates only the stamped pixels of a brush, in blocks anchored at the image\'s corner', () => {
    const p = image(8, 8, (x) => [x * 30, 0, 0, 255]);
    // The region starts at (2, 0) in the image: blocks of 4 start at image x 0 and 4, region x -2 and 2.
    brushMosaic(p, { x: 2, y: 0 }, [{ x: 5, y: 2 }], { x: 1, y: 1 }, 4, 4);
    expect(px(p, 7, 7)[3]).toBe(0);
    expect(px(p, 1, 1)).toEqual([30, 0, 0, 255]);
    expect(px(p, 2, 1)).toEqual([90, 0, 0, 255]);
    expect(px(p, 0, 1)[3]).toBe(0);
  });
});

describe('erase back to the original', () => {
  const rect: EraseMark = { kind: 'erase', original: true, shape: 'rect', x: 2, y: 2, width: 3, height: 2, points: [], size: 1 };

  it('marks a rectangle\'s pixels from its rounded edges, offset and clipped to the crop', () => {
    const mask = eraseMask(rect, 4, 4, 1, 1, 1, 1);
    expect(mask.bounds).toEqual({ left: 1, top: 1, right: 3, bottom: 2 });
    expect(mask.bits.reduce((sum, bit) => sum + bit, 0)).toBe(6);
    expect(eraseMask({ ...rect, shape: 'brush', points: [] }, 4, 4, 0, 0, 1, 1).bounds).toBeNull();
  });

  it('marks a brush path\'s pixels whose centres lie within half the size', () => {
    const brush: EraseMark = { ...rect, shape: 'brush', points: [{ x: 5, y: 5 }], size: 4 };
    const mask = eraseMask(brush, 10, 10, 0, 0, 1, 1);
    expect(mask.bounds).toEqual({ left: 3, top: 3, right: 6, bottom: 6 });
  });

  it('fills a hole in a flat picture with the picture\'s colour and leaves the rest alone', () => {
    const crop = image(40, 40, () => [30, 120, 200, 255]);
    crop.data.set([255, 0, 0, 255], (20 * 40 + 20) * 4);
    const mask = eraseMask({ ...rect, x: 18, y: 18, width: 5, height: 5 }, 40, 40, 0, 0, 1, 1);
    const area = fillMasked(crop, mask);
    expect(area).toEqual({ left: 0, top: 0, width: 40, height: 40 });
    expect(px(crop, 20, 20)).toEqual([30, 120, 200, 255]);
    expect(px(crop, 0, 0)).toEqual([30, 120, 200, 255]);
  });

  it('blends a hole between two colours from both sides', () => {
    const crop = image(60, 1, (x) => (x < 30 ? [0, 0, 0, 255] : [200, 200, 200, 255]));
    const mask = eraseMask({ ...rect, x: 26, y: 0, width: 8, height: 1 }, 60, 1, 0, 0, 1, 1);
    fillMasked(crop, mask);
    const filled = [26, 29, 30, 33].map((x) => px(crop, x, 0)[0]!);
    expect(filled[0]!).toBeLessThan(filled[3]!);
    expect(filled.every((v) => v > 0 && v < 200)).toBe(true);
  });
});

describe('earlier marks under a cover preview', () => {
  it('draws an earlier text and step badge at their places in the region\'s image pixels', async () => {
    const { compositeEarlier } = await import('../../../views/capture/markup/composite');
    const { setCanvasFactory } = await import('../../../views/capture/markup/canvases');
    const { fakeCanvasFactory } = await import('./fakes');
    const fake = fakeCanvasFactory();
    const previous = setCanvasFactory(fake.factory);
    try {
      const target = fake.factory(100, 100)!;
      const text = { kind: 'text', x: 30, y: 40, text: 'Hi', size: 18, color: 'e15a4a', font: 'sans', bold: false, italic: false, underline: false, fill: null, shadow: false, shadowX: 2, shadowY: 2 } as const;
      const step = { kind: 'step', x: 50, y: 50, n: 3, color: 'e15a4a', face: 'fill', series: 'roman', size: 28, arrow: false, callout: null } as const;
      compositeEarlier(target.context, { left: 10, top: 20, width: 100, height: 100, sx: 2, sy: 2 }, [text, step]);
      // The text's corner (60, 80) less the region's corner, plus its padding of 8 by 6 at scale 2.
      expect(fake.made[0]!.calls).toContain('fillText("Hi",58,66)');
      expect(fake.made[0]!.calls).toContain('fillText("III",90,80)');
    } finally {
      setCanvasFactory(previous);
    }
  });

  it.each([
    // The badge's radius of 14, or the plain label's half width of 8, then the gap of 6; at scale 2.
    ['fill', 2 * (50 + 14 + 6) - 10],
    ['plain', 2 * (50 + 8 + 6) - 10],
  ] as const)('starts the arrow of a %s step where the host does', async (face, x) => {
    const { compositeEarlier } = await import('../../../views/capture/markup/composite');
    const { fakeCanvasFactory } = await import('./fakes');
    const target = fakeCanvasFactory().factory(100, 100)! as ReturnType<ReturnType<typeof fakeCanvasFactory>['factory']> & { calls: string[] };
    const step = { kind: 'step', x: 50, y: 50, n: 1, color: 'e15a4a', face, series: 'decimal', size: 28, arrow: true, callout: null } as const;
    compositeEarlier(target.context, { left: 10, top: 20, width: 100, height: 100, sx: 2, sy: 2 }, [step]);
    expect(target.calls.find((call) => call.startsWith('fillRect('))).toMatch(new RegExp(`^fillRect\\(${x},`));
  });
});
