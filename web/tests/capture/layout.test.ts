import { describe, expect, it } from 'vitest';
import { availableArea, chipPlacement, displayedRegion, type Bounds, type Rect } from '../../views/capture/geometry';
import {
  badgeWidth,
  buildRows,
  dockRows,
  keyHintMode,
  opensUpward,
  placeBadge,
  placeRows,
  shouldDock,
  sizeBadgeText,
  type KeyHintInput,
  type Row,
  type RowConditions,
} from '../../views/capture/layout';

const screen: Bounds = { left: 0, top: 0, right: 1920, bottom: 1080 };
const toolbar: Row = { kind: 'toolbar', height: 38, width: 560 };
const hints: Row = { kind: 'hints', height: 28, width: 560 };

describe('row placement', () => {
  const cases: { name: string; region: Rect; top: number; left: number; noRoom: boolean }[] = [
    { name: 'below', region: { x: 100, y: 100, width: 400, height: 300 }, top: 414, left: 100, noRoom: false },
    { name: 'right-aligned near the right edge', region: { x: 1500, y: 100, width: 300, height: 300 }, top: 414, left: 1240, noRoom: false },
    { name: 'clamped to the left bound', region: { x: 0, y: 100, width: 100, height: 300 }, top: 414, left: 8, noRoom: false },
    { name: 'above near the bottom', region: { x: 100, y: 700, width: 400, height: 350 }, top: 700 - 14 - 72, left: 100, noRoom: false },
    { name: 'no room', region: { x: 100, y: 40, width: 400, height: 1000 }, top: 1072 - 72, left: 8, noRoom: true },
  ];
  it.each(cases)('places the group $name', ({ region, top, left, noRoom }) => {
    const placed = placeRows([toolbar, hints], region, screen);
    expect(placed.noRoom).toBe(noRoom);
    expect(placed.positions).toEqual([
      { x: left, y: top },
      { x: left, y: top + 44 },
    ]);
  });

  it('docks the rows at the bottom left with the bubble beside them', () => {
    const docked = dockRows([toolbar, hints], { width: 1920, height: 1080 });
    const g = 38 + 6 + 28 + 6 + 20;
    expect(docked.positions).toEqual([
      { x: 8, y: 1072 - g },
      { x: 8, y: 1072 - g + 44 },
    ]);
    expect(docked.bubble).toEqual({ x: 0, y: 1072 - g / 2 - 18, width: 30, height: 36 });
  });

  it('docks only when the overlay shows in grabs and there is no span', () => {
    const table: [boolean, boolean, boolean, boolean, boolean][] = [
      [true, false, false, false, true],
      [false, true, false, false, true],
      [false, false, false, false, false],
      [true, false, true, false, false],
      [true, false, false, true, false],
    ];
    for (const [whole, noRoom, excludes, spanning, expected] of table) {
      expect(shouldDock(whole, noRoom, excludes, spanning)).toBe(expected);
    }
  });

  it('builds rows by condition, sizing the toolbar and the notice', () => {
    const base: RowConditions = {
      committed: true, hasRegion: true, regionWidth: 100, longMode: false, longNotice: false, recordingMode: false,
      recordingFinished: false, recordingReadyOrMicNote: false, toolChosen: false, recognitionLayerOpen: false,
      hintChip: true, installCard: false, stageError: true, noticeHeight: 40, aimHint: false,
    };
    expect(buildRows(base)).toEqual([toolbar, hints, { kind: 'notice', height: 40, width: 220 }]);
    expect(buildRows({ ...base, hintChip: false, stageError: false, toolChosen: true, longMode: true })).toEqual([
      { kind: 'toolbar', height: 38, width: 440 },
      { kind: 'options', height: 38, width: 800 },
    ]);
  });

  it('opens a menu upward only when below is short and above is roomier', () => {
    expect(opensUpward(900, screen)).toBe(true);
    expect(opensUpward(100, screen)).toBe(false);
    expect(opensUpward(900, screen, 120)).toBe(false);
  });
});

describe('size badge', () => {
  it('reads picture pixels, flooring the left and top and ceiling the rest', () => {
    expect(sizeBadgeText({ x: 0, y: 0, width: 100, height: 50 }, { width: 500, height: 500 }, { width: 1000, height: 1000 })).toBe(
      '200 × 100',
    );
    expect(sizeBadgeText({ x: 10.2, y: 0, width: 20.1, height: 990 }, { width: 1000, height: 500 }, { width: 2000, height: 1000 })).toBe(
      '41 × 1000',
    );
    expect(badgeWidth('200 × 100')).toBe(Math.ceil((8 * 0.56 + 0.72) * 11) + 14);
  });

  it('reads stage units while the picture is not painted yet, never 0 × 0', () => {
    expect(sizeBadgeText({ x: 10, y: 20, width: 400, height: 300 }, { width: 1920, height: 1080 }, { width: 0, height: 0 })).toBe(
      '400 × 300',
    );
  });

  const region: Rect = { x: 100, y: 100, width: 400, height: 300 };
  const size = { width: 60, height: 22 };
  const capture = { width: 1920, height: 1080 };

  it('sits inside the region, below a row that covers its corner', () => {
    expect(placeBadge(region, size, [], false, capture)).toEqual({ x: 108, y: 108 });
    const row = { x: 90, y: 90, width: 560, height: 38 };
    expect(placeBadge(region, size, [row], false, capture)).toEqual({ x: 108, y: 136 });
  });

  it('sits outside the region when the overlay is captured, and vanishes when nothing fits', () => {
    expect(placeBadge(region, size, [], true, capture)).toEqual({ x: 108, y: 70 });
    const whole = { x: 0, y: 0, width: 1920, height: 1080 };
    expect(placeBadge(whole, size, [], true, capture)).toBeNull();
  });
});

describe('chips and areas', () => {
  it('shows key hints by mode in table order', () => {
    const idle: KeyHintInput = {
      committed: true, hasRegion: true, recognitionOpen: false, longMode: false, recordingMode: false,
      recordingFinished: false, drawingLine: false, drawingRect: false, editingText: false, toolChosen: false,
      canDeleteCurrent: false,
    };
    const table: [Partial<KeyHintInput>, string | null][] = [
      [{}, 'idle'],
      [{ committed: false }, null],
      [{ recognitionOpen: true }, null],
      [{ longMode: true, drawingLine: true }, 'long'],
      [{ recordingMode: true, drawingRect: true }, 'shape'],
      [{ recordingMode: true, recordingFinished: true, drawingLine: true }, 'rec'],
      [{ drawingLine: true, editingText: true }, 'draft'],
      [{ editingText: true, toolChosen: true }, 'text'],
      [{ toolChosen: true, canDeleteCurrent: true }, 'delete'],
      [{ toolChosen: true }, null],
    ];
    for (const [change, mode] of table) expect(keyHintMode({ ...idle, ...change }), JSON.stringify(change)).toBe(mode);
  });

  it('places chips above, below or inside the target', () => {
    const inner = { width: 1000, height: 800 };
    expect(chipPlacement({ x: 900, y: 100, width: 50, height: 50 }, inner)).toEqual({ x: 670, y: 64 });
    expect(chipPlacement({ x: 0, y: 20, width: 50, height: 50 }, inner)).toEqual({ x: 8, y: 78 });
    expect(chipPlacement({ x: 20, y: 20, width: 50, height: 760 }, inner)).toEqual({ x: 28, y: 60 });
  });

  it('keeps the work area inside the window and ignores offsets that do not fit', () => {
    const inner = { width: 1920, height: 1080 };
    const work = { screenLeft: 0, screenTop: 0, availLeft: 0, availTop: 32, availWidth: 1920, availHeight: 1048 };
    expect(availableArea(inner, work)).toEqual({ left: 0, top: 32, right: 1920, bottom: 1080 });
    expect(availableArea(inner, { ...work, availTop: 100 })).toEqual({ left: 0, top: 0, right: 1920, bottom: 1048 });
    expect(availableArea(inner, { ...work, availWidth: NaN, availHeight: 0 })).toEqual({ left: 0, top: 0, right: 1920, bottom: 1080 });
  });

  it('displays the committed selection, else a selection of 4 x 4, else the hovered target', () => {
    const hovered = { x: 1, y: 1, width: 9, height: 9 };
    expect(displayedRegion(false, { x: 0, y: 0, width: 3, height: 9 }, hovered)).toBe(hovered);
    expect(displayedRegion(false, { x: 0, y: 0, width: 4, height: 4 }, hovered)).toEqual({ x: 0, y: 0, width: 4, height: 4 });
    expect(displayedRegion(true, null, hovered)).toBeNull();
  });
});
