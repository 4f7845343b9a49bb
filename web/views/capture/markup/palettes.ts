// The colour palettes and the value lists of the option bars, each entry with
// the key of its translated label.

import { valueSets, type LineStyle } from '../../../runtime/contract.gen';

export interface PaletteColor {
  id: string;
  label: string;
}

export interface ListEntry<T extends string = string> {
  id: T;
  label: string;
  /** Shown as written in every language instead of translated. */
  literal?: boolean;
}

const color = (id: string, name: string): PaletteColor => ({ id, label: `color.${name}` });

export const palettes = {
  main: [color('e15a4a', 'red'), color('e6b325', 'yellow'), color('3388ff', 'blue'), color('1c1c1e', 'black'), color('ffffff', 'white')],
  watermark: [
    color('e15a4a', 'red'),
    color('ff9f1a', 'orange'),
    color('e6b325', 'yellow'),
    color('34c759', 'green'),
    color('5ce1ff', 'cyan'),
    color('3388ff', 'blue'),
    color('af52de', 'purple'),
    color('1c1c1e', 'black'),
    color('ffffff', 'white'),
  ],
  text: [color('e15a4a', 'red'), color('ff9f1a', 'orange'), color('3388ff', 'blue'), color('ffffff', 'white')],
  highlighter: [
    color('ffe14a', 'yellow'),
    color('b6ff3c', 'green'),
    color('ff5cad', 'pink'),
    color('ff9f1a', 'orange'),
    color('5ce1ff', 'cyan'),
  ],
} as const satisfies Record<string, readonly PaletteColor[]>;

export type PaletteName = keyof typeof palettes;

export function inPalette(name: PaletteName, id: string): boolean {
  return palettes[name].some((entry) => entry.id === id);
}

const entries = <T extends string>(pairs: readonly (readonly [T, string])[]): ListEntry<T>[] =>
  pairs.map(([id, label]) => ({ id, label }));

/**
 * The list of a set of words the host declares: every word in the host's order, each with its label.
 * The labels must name each word of the set and no other, so a word renamed on either side stops the
 * page compiling.
 */
const declared = <T extends string>(words: readonly T[], labels: Readonly<Record<NoInfer<T>, string>>, literal = false): ListEntry<T>[] =>
  words.map((id) => ({ id, label: labels[id], ...(literal ? { literal } : {}) }));

export const valueLists = {
  line: declared(valueSets.LineStyle, {
    solid: 'line.solid',
    dash: 'line.dash',
    dot: 'line.dot',
    dashdot: 'line.dashdot',
    dashdotdot: 'line.dashdotdot',
  }),
  fill: declared(valueSets.FillStyle, {
    none: 'fill.none',
    solid: 'fill.solid',
    translucent: 'fill.translucent',
    multiply: 'fill.multiply',
  }),
  mode: declared(valueSets.LineMode, {
    line: 'type.line',
    poly: 'type.polyline',
    curve: 'type.curve',
  }),
  head: declared(valueSets.HeadKind, {
    none: 'head.none',
    triangle: 'head.triangle',
    open: 'head.open',
    stealth: 'head.stealth',
    dot: 'head.dot',
    diamond: 'head.diamond',
    bar: 'head.bar',
  }),
  pen: entries([
    ['pen', 'pen.pen'],
    ['highlight', 'pen.highlighter'],
    ['box', 'pen.box'],
  ] as const),
  blend: declared(valueSets.Blend, {
    translucent: 'blend.translucent',
    multiply: 'blend.multiply',
  }),
  face: declared(valueSets.StepFace, {
    fill: 'step.filled',
    ring: 'step.bordered',
    hollow: 'step.outline',
    plain: 'step.number',
    square: 'step.square',
  }),
  series: declared(valueSets.StepSeries, { decimal: '1, 2, 3', roman: 'I, II, III', upper: 'A, B, C', lower: 'a, b, c' }, true),
  kind: entries([
    ['text', 'type.text'],
    ['watermark', 'type.watermark'],
  ] as const),
  font: entries([
    ['sans', 'font.sans'],
    ['serif', 'font.serif'],
    ['mono', 'font.mono'],
    ['song', 'font.song'],
    ['kai', 'font.kai'],
  ] as const),
  cover: declared(valueSets.CoverMode, {
    mosaic: 'type.mosaic',
    blur: 'type.blur',
    solid: 'type.block',
  }),
  place: entries([
    ['tile', 'place.tile'],
    ['nw', 'place.nw'],
    ['sw', 'place.sw'],
    ['ne', 'place.ne'],
    ['se', 'place.se'],
    ['n', 'place.n'],
    ['s', 'place.s'],
    ['c', 'place.c'],
  ] as const),
};

/** Dash patterns of the option bars' line samples, in sample units. */
export const sampleDashes: Readonly<Record<LineStyle, string>> = {
  solid: '',
  dash: '7 4',
  dot: '1.5 3',
  dashdot: '7 3 1.5 3',
  dashdotdot: '7 3 1.5 3 1.5 3',
};

const stageDashUnits: Readonly<Record<LineStyle, readonly number[]>> = {
  solid: [],
  dash: [4, 3],
  dot: [1, 1.6],
  dashdot: [4, 2, 1, 2],
  dashdotdot: [4, 2, 1, 2, 1, 2],
};

/** The stage's dash pattern for a line style and stroke; empty for solid lines. */
export function stageDash(line: LineStyle, stroke: number): number[] {
  const unit = Math.max(stroke, 2);
  return (stageDashUnits[line] ?? []).map((length) => length * unit);
}

/** The names of the drop-down menus; at most one is open at a time. */
export type MenuName =
  | 'line'
  | 'fill'
  | 'pen'
  | 'blend'
  | 'mode'
  | 'head'
  | 'tail'
  | 'face'
  | 'series'
  | 'kind'
  | 'place'
  | 'font'
  | 'cover';
