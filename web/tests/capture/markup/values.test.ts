import { describe, expect, it } from 'vitest';
import {
  contrastInk,
  normalizeBlur,
  normalizeBrush,
  normalizeColor,
  normalizeMosaic,
  normalizeOpacity,
  normalizeShadowOffset,
  normalizeStepSize,
  normalizeTextSize,
  stepLabel,
  localStamp,
} from '../../../views/capture/markup/values';

describe('value normalisers', () => {
  it.each([
    ['mosaic', normalizeMosaic, [[3, 4], [41, 40], [12.5, 13], ['7', 7], [Number.NaN, 12], ['x', 12], [Infinity, 12]]],
    ['blur', normalizeBlur, [[1, 2], [25, 24], [8.4, 8], [null, 8]]],
    ['brush', normalizeBrush, [[0, 1], [51, 50], ['', 16]]],
    ['shadow offset', normalizeShadowOffset, [[-30, -24], [30, 24], [-2.5, -2], [undefined, 0]]],
    ['text size', normalizeTextSize, [[4, 5], [73, 72], ['18', 18], [Number.NaN, 18]]],
    ['opacity', normalizeOpacity, [[0, 1], [101, 100], [40.5, 41], [{}, 40]]],
    ['step size', normalizeStepSize, [[0, 1], [60, 50], [-Infinity, 28]]],
  ] as const)('%s rounds, clamps and falls back', (_name, normalize, cases) => {
    for (const [input, output] of cases) expect(normalize(input)).toBe(output);
  });
});

describe('colours', () => {
  it.each([
    ['#ABC', 'aabbcc'],
    ['  E15A4A ', 'e15a4a'],
    ['#1c1c1e', '1c1c1e'],
    ['12345', 'e15a4a'],
    ['#ggg', 'e15a4a'],
    ['', 'e15a4a'],
  ])('normalize_color(%j) is %s', (input, output) => expect(normalizeColor(input)).toBe(output));

  it.each([
    ['ffffff', '#1c1c1e'],
    ['e15a4a', '#fff'],
    ['ffe14a', '#1c1c1e'],
    ['1c1c1e', '#fff'],
    // 3R + 6G + B at exactly 1600 is not light enough.
    ['a0a0a0', '#fff'],
  ])('contrast_ink(%s) is %s', (colour, ink) => expect(contrastInk(colour)).toBe(ink));
});

describe('step labels', () => {
  it.each([
    [1, 'decimal', '1'],
    [42, 'decimal', '42'],
    [4, 'roman', 'IV'],
    [9, 'roman', 'IX'],
    [14, 'roman', 'XIV'],
    [999, 'roman', 'CMXCIX'],
    [26, 'upper', 'Z'],
    [27, 'upper', 'AA'],
    [52, 'upper', 'AZ'],
    [53, 'upper', 'BA'],
    [3, 'lower', 'c'],
    [28, 'lower', 'ab'],
  ])('%i in %s reads %s', (n, series, label) => expect(stepLabel(n, series)).toBe(label));
});

it('stamps the watermark date with a four-digit year and two-digit fields', () => {
  expect(localStamp(new Date(2026, 0, 5, 7, 3, 9))).toBe('2026-01-05 07:03:09');
});

describe('markup texts', () => {
  it('holds the same 116 keys in English and Chinese, each with a text', async () => {
    const { markupTextsEn, markupTextsZh } = await import('../../../views/capture/markup/texts');
    expect(Object.keys(markupTextsEn)).toHaveLength(116);
    expect(Object.keys(markupTextsZh).sort()).toEqual(Object.keys(markupTextsEn).sort());
    expect(Object.values(markupTextsZh).every((text) => text.trim() !== '')).toBe(true);
    expect(markupTextsZh['shape.ellipse.title']).toContain('{key}');
  });
});
