import { describe, expect, it } from 'vitest';
import { recordingDotClass } from '../../../views/capture/recording/RecordingPieces';
import {
  clockChipWidth,
  moveTrimHandle,
  placeClockChip,
  tagCentre,
  timeText,
  withElapsed,
  type ChipCase,
} from '../../../views/capture/recording/recordingGeometry';

describe('time text and trim handles', () => {
  it.each([
    [0, '00:00'],
    [-3, '00:00'],
    [59.99, '00:59'],
    [65, '01:05'],
    [6000, '100:00'],
    [Number.NaN, '00:00'],
  ])('%s s reads %s', (seconds, text) => {
    expect(timeText(seconds)).toBe(text);
  });

  it.each([
    { name: 'start dragged past the end stays 0.1 s before it', handle: 'start' as const, t: 9, range: { start: 1, end: 5 }, total: 10, out: { start: 4.9, end: 5 } },
    { name: 'end dragged before the start stays 0.1 s after it', handle: 'end' as const, t: 0, range: { start: 1, end: 5 }, total: 10, out: { start: 1, end: 1.1 } },
    { name: 'end past the total stops at the total', handle: 'end' as const, t: 12, range: { start: 1, end: 5 }, total: 10, out: { start: 1, end: 10 } },
    { name: 'a 0.05 s recording keeps [0, 0.05] for the start', handle: 'start' as const, t: 0.04, range: { start: 0, end: 0.05 }, total: 0.05, out: { start: 0, end: 0.05 } },
    { name: 'a 0.05 s recording keeps [0, 0.05] for the end', handle: 'end' as const, t: 0, range: { start: 0, end: 0.05 }, total: 0.05, out: { start: 0, end: 0.05 } },
  ])('$name', ({ handle, t, range, total, out }) => {
    const moved = moveTrimHandle(handle, t, range, total);
    expect(moved.start).toBeCloseTo(out.start, 9);
    expect(moved.end).toBeCloseTo(out.end, 9);
  });

  it('keeps the tag on the bar', () => {
    const text = '00:05 / 01:00'; // ceil(13 × 6.6) + 12 = 98 px wide
    expect(tagCentre(text, 0, 100, 400)).toBe(149);
    expect(tagCentre(text, 300, 100, 400)).toBe(300);
    expect(tagCentre(text, 999, 100, 400)).toBe(451);
  });
});

describe('clock chip placement', () => {
  const size = { width: clockChipWidth('00:00'), height: 28 }; // 70 x 28
  const screen = { left: 0, top: 0, right: 1920, bottom: 1080 };
  const outside: ChipCase = { kind: 'outside', screen };
  it.each([
    { name: 'outside: below the hole at its left edge', hole: { x: 100, y: 100, width: 400, height: 300 }, rows: [], where: outside, at: { x: 100, y: 408 } },
    {
      name: 'outside: above the hole when the toolbar row lies below it',
      hole: { x: 100, y: 100, width: 400, height: 300 },
      rows: [{ x: 100, y: 408, width: 620, height: 38 }],
      where: outside,
      at: { x: 100, y: 64 },
    },
    {
      name: 'outside: right of the hole, bottom-aligned, when above and below are off the screen',
      hole: { x: 100, y: 20, width: 400, height: 1040 },
      rows: [],
      where: outside,
      at: { x: 508, y: 1032 },
    },
    {
      name: 'outside: left of the hole when it reaches the right edge too',
      hole: { x: 300, y: 20, width: 1620, height: 1040 },
      rows: [],
      where: outside,
      at: { x: 222, y: 1032 },
    },
    {
      name: 'outside: beside a reserved row when the hole leaves no other room',
      hole: { x: 0, y: 0, width: 1920, height: 1000 },
      rows: [{ x: 650, y: 1030, width: 620, height: 38 }],
      where: { kind: 'outside', screen: { left: 0, top: 0, right: 1920, bottom: 1100 } } as ChipCase,
      at: { x: 1278, y: 1035 },
    },
    { name: 'outside: no chip when the hole covers the screen', hole: { x: 0, y: 0, width: 1920, height: 1080 }, rows: [], where: outside, at: null },
    { name: 'inside: the hole\'s bottom-left corner', hole: { x: 0, y: 0, width: 1920, height: 1080 }, rows: [], where: { kind: 'inside' } as ChipCase, at: { x: 8, y: 1044 } },
    {
      name: 'inside: moved up past the docked toolbar and notes',
      hole: { x: 0, y: 0, width: 1920, height: 1080 },
      rows: [
        { x: 0, y: 1030, width: 620, height: 38 },
        { x: 0, y: 994, width: 560, height: 28 },
      ],
      where: { kind: 'inside' } as ChipCase,
      at: { x: 8, y: 958 },
    },
    {
      name: 'inside: never above the hole\'s top + 8',
      hole: { x: 0, y: 0, width: 600, height: 60 },
      rows: [{ x: 0, y: 10, width: 620, height: 40 }],
      where: { kind: 'inside' } as ChipCase,
      at: { x: 8, y: 8 },
    },
    {
      name: 'span: bottom-left of the second screen\'s area, moved up past a reserved row',
      hole: { x: 0, y: 0, width: 1920, height: 1080 },
      rows: [{ x: 1928, y: 1020, width: 620, height: 52 }],
      where: { kind: 'span', area: { left: 1920, top: 0, right: 3840, bottom: 1080 } } as ChipCase,
      at: { x: 1928, y: 984 },
    },
    {
      name: 'span: no chip in an area smaller than the chip and its margins',
      hole: { x: 0, y: 0, width: 1920, height: 1080 },
      rows: [],
      where: { kind: 'span', area: { left: 1920, top: 0, right: 1980, bottom: 1080 } } as ChipCase,
      at: null,
    },
  ])('$name', ({ hole, rows, where, at }) => {
    expect(placeClockChip(size, hole, rows, where)).toEqual(at);
  });
});

describe('recording dot', () => {
  it('blinks with the clock: lit one second, dimmed the next, grey while paused', () => {
    const cases: Array<[boolean, number, string]> = [
      [false, 0, 'rec-dot'],
      [false, 0.9, 'rec-dot'],
      [false, 1, 'rec-dot dim'],
      [false, 3.5, 'rec-dot dim'],
      [false, 4.2, 'rec-dot'],
      [true, 3.7, 'rec-dot paused'],
    ];
    for (const [paused, elapsed, expected] of cases) expect(recordingDotClass({ paused, elapsed })).toBe(expected);
  });

  it('takes a new clock time only when the chip shows another second', () => {
    const state = { elapsed: 3.1, paused: false };
    expect(withElapsed(state, 3.9)).toBe(state);
    expect(withElapsed(state, 4)).toEqual({ elapsed: 4, paused: false });
    expect(withElapsed(state, 0)).toEqual({ elapsed: 0, paused: false });
  });
});
