import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setCanvasFactory, type CanvasFactory } from '../../../views/capture/markup/canvases';
import { conversionErrors, convertMark, imageScale, type ConvertContext } from '../../../views/capture/markup/convert';
import { newBrushCover, newCoverRect, newStep, newText, newWatermark } from '../../../views/capture/markup/constructors';
import { defaultToolOptions, type PageMark } from '../../../views/capture/markup/types';
import { fakeCanvasFactory } from './fakes';

const o = defaultToolOptions;
/** The records as plain objects, so a test can read a key its kind alone has. */
const converted = (mark: PageMark, at: ConvertContext): Record<string, unknown>[] => convertMark(mark, at);
const context: ConvertContext = { scale: 2, selection: { x: 10, y: 20, width: 300, height: 200 }, stageWidth: 800, stageHeight: 600 };
let previous: CanvasFactory;
let made: ReturnType<typeof fakeCanvasFactory>['made'];

beforeEach(() => {
  const fake = fakeCanvasFactory();
  made = fake.made;
  previous = setCanvasFactory(fake.factory);
});
afterEach(() => {
  setCanvasFactory(previous);
});

describe('convert_mark', () => {
  it.each<PageMark>([
    { kind: 'shape', marker: false, x: 1, y: 2, width: 30, height: 40, color: 'e15a4a', stroke: 2, shape: 'rect', line: 'solid', radius: 0, fill: 'none', rotation: 0 },
    { kind: 'pen', points: [{ x: 1, y: 1 }], color: 'e15a4a', stroke: 2, highlight: false, line: 'dash', blend: 'translucent' },
    { kind: 'line', mode: 'poly', points: [{ x: 1, y: 1 }, { x: 9, y: 9 }], color: 'e15a4a', stroke: 2, line: 'solid', arrow: true, startHead: 'none', endHead: 'triangle' },
    { kind: 'erase', original: true, shape: 'rect', x: 1, y: 1, width: 5, height: 5, points: [], size: 1 },
  ])('sends a %s mark as it stands', (mark) => {
    expect(convertMark(mark, context)).toEqual([mark]);
  });

  it('sends a brush cover as a mosaic in the dark colour with its path, whatever the mark says', () => {
    const mark = { ...newBrushCover([{ x: 50, y: 50 }, { x: 60, y: 50 }], o), mode: 'solid' as const, color: 'ffffff' };
    const [record] = converted(mark, context);
    expect(record).toMatchObject({ kind: 'cover', mode: 'mosaic', color: '1c1c1e', shape: 'pen', amount: 16, grain: 12 });
    expect(record!.points).toEqual(mark.points);
  });

  it('keeps a rectangle cover\'s mode and colour, sends no points, and replaces values that are not finite', () => {
    const mark = { ...newCoverRect({ x: 5, y: 6, width: 40, height: 30 }, { ...o, coverMode: 'solid', shapeColor: '3388ff' }), amount: Number.NaN, grain: Infinity, x: Number.NaN };
    expect(convertMark(mark, context)).toEqual([
      { kind: 'cover', x: 0, y: 6, width: 40, height: 30, mode: 'solid', amount: 12, color: '3388ff', shape: 'rect', grain: 12, points: [] },
    ]);
  });

  it('gives no record for a text of blanks and line breaks, nor for a blank watermark', () => {
    expect(convertMark({ ...newText({ x: 1, y: 1 }, o), text: ' \n\t ' }, context)).toEqual([]);
    expect(convertMark(newWatermark({ ...o, watermarkText: '   ' }), context)).toEqual([]);
  });

  it('draws a text at the stage scale and puts its shadow at the offset in stage units', () => {
    const mark = { ...newText({ x: 30, y: 40 }, o), text: 'Hi', shadow: true, shadowX: 3, shadowY: -2 };
    const [record] = converted(mark, context);
    // Size 18 at scale 2 draws at 36 px: "Hi" is 36 px wide, padded by 8 on each side; lines are ceil(1.35 x 36) high.
    expect(record).toMatchObject({ kind: 'text', x: 30, y: 40, pixelWidth: 52, pixelHeight: 49 + 12, shadowX: 33, shadowY: 38 });
    expect(record!.shadowPixels).not.toBe('');
    expect(made[made.length - 2]!.calls).toContain('font="400 36px Inter, -apple-system, \\"Segoe UI\\", \\"Noto Sans\\", \\"DejaVu Sans\\", sans-serif"');
  });

  it('sends no shadow pixels without a shadow', () => {
    const [record] = converted({ ...newText({ x: 0, y: 0 }, o), text: 'a' }, context);
    expect(record!.shadowPixels).toBe('');
  });

  it('sends a watermark as a text record without shadow keys, and refuses one without a stage', () => {
    const mark = newWatermark({ ...o, watermarkText: 'Draft', place: 'se' });
    const [record] = converted(mark, context);
    expect(Object.keys(record!).sort()).toEqual(['kind', 'pixelHeight', 'pixelWidth', 'pixels', 'x', 'y']);
    expect(() => convertMark(mark, { ...context, selection: null })).toThrow(conversionErrors.noStage);
  });

  it.each([
    [null, 0, 0, ''],
    ['  ', 'guide', 0, ''],
  ] as const)('a step with callout %j sends guide %s and an empty note', (callout, guide, noteW, pixels) => {
    const [record] = converted({ ...newStep({ x: 50, y: 60 }, [], o), callout }, context);
    expect(record).toMatchObject({ kind: 'step', n: 1, size: 28, noteW, noteH: 0, notePixels: pixels });
    if (guide === 0) expect(record!.guide).toBe(0);
    else expect(record!.guide).toBeGreaterThanOrEqual(1);
  });

  it('sends a step callout as a note raster with its offset from the badge', () => {
    const [record] = converted({ ...newStep({ x: 50, y: 60 }, [], o), callout: 'Open here' }, context);
    expect(record!.notePixels).toBe('UE5H');
    expect(record!.noteW).toBeGreaterThan(0);
    expect(record!.noteX).toBeGreaterThan(0);
    expect(record!.noteY).toBeLessThan(0);
  });

  it('throws each raster failure under its own sentence', () => {
    setCanvasFactory(() => null);
    expect(() => convertMark({ ...newText({ x: 0, y: 0 }, o), text: 'a' }, context)).toThrow(conversionErrors.text);
    expect(() => convertMark(newWatermark({ ...o, watermarkText: 'w' }), context)).toThrow(conversionErrors.watermark);
    expect(() => convertMark({ ...newStep({ x: 0, y: 0 }, [], o), callout: 'x' }, context)).toThrow(conversionErrors.note);
  });

  it('fails a text whose shadow alone cannot be drawn', () => {
    let count = 0;
    const fake = fakeCanvasFactory();
    // The first canvas measures text, the second draws the text, the third would draw its shadow.
    setCanvasFactory((w, h) => (count++ < 2 ? fake.factory(w, h) : null));
    expect(() => convertMark({ ...newText({ x: 0, y: 0 }, o), text: 'a', shadow: true }, context)).toThrow(conversionErrors.shadow);
  });

  it('falls back to raw pixels when the note cannot be exported as PNG, and drops a note without ink', () => {
    setCanvasFactory(fakeCanvasFactory({ png: false }).factory);
    const [record] = converted({ ...newStep({ x: 0, y: 0 }, [], o), callout: 'x' }, context);
    expect(record!.notePixels).toMatch(/^[A-Za-z0-9+/]+=*$/);
    expect(record!.notePixels).not.toBe('UE5H');
    setCanvasFactory(fakeCanvasFactory({ ink: false }).factory);
    expect(() => convertMark({ ...newStep({ x: 0, y: 0 }, [], o), callout: 'x' }, context)).toThrow(conversionErrors.note);
  });
});

it.each([
  [1600, 800, 2],
  [null, 800, 1],
  [1600, 0, 1],
  [0, 800, 1],
])('the image scale of a %s px preview on an %s unit stage is %s', (canvas, stage, scale) => {
  expect(imageScale(canvas, stage)).toBe(scale);
});
