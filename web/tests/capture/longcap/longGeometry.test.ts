import { describe, expect, it } from 'vitest';
import {
  badgeWidth,
  dockedCrossSkip,
  dockedStripMask,
  longNoticeKey,
  placeLongBadge,
  placeLongPreview,
} from '../../../views/capture/longcap/longGeometry';

const screen = { width: 1920, height: 1080 };

describe('placeLongPreview', () => {
  it('tries the left side first for a selection in the right half', () => {
    const sel = { x: 1200, y: 200, width: 500, height: 600 };
    const at = placeLongPreview(sel, screen, { width: 500, height: 2000 }, 'vertical', true);
    expect(at).not.toBeNull();
    expect(at!.x + at!.width).toBeLessThanOrEqual(sel.x - 12 + 1e-9);
    // 500 px wide selection: 100 px preview, its height following the picture, fitted to the room.
    expect(at!.width).toBeLessThanOrEqual(100);
    expect(at!.height / at!.width).toBeCloseTo(4);
  });

  it('shows nothing without room when captured, and falls back to the corner otherwise', () => {
    const sel = { x: 20, y: 20, width: 1880, height: 1040 };
    expect(placeLongPreview(sel, screen, { width: 1880, height: 5000 }, 'vertical', true)).toBeNull();
    const corner = placeLongPreview(sel, screen, { width: 1880, height: 5000 }, 'vertical', false);
    expect(corner).toMatchObject({ x: 8, y: 8, width: 376 });
  });

  it('follows the picture along the horizontal axis', () => {
    const sel = { x: 100, y: 100, width: 800, height: 300 };
    const at = placeLongPreview(sel, screen, { width: 3000, height: 300 }, 'horizontal', true)!;
    expect(at.height).toBeCloseTo(60);
    expect(at.width).toBeCloseTo(600);
  });
});

describe('docked toolbar strip', () => {
  const sel = { x: 100, y: 800, width: 600, height: 250 };
  it('masks the covered rows of a vertical capture and skips them across a horizontal one', () => {
    expect(dockedStripMask(sel, screen, true, 'vertical')).toEqual([{ x: 100, y: 896, width: 600, height: 154 }]);
    expect(dockedCrossSkip(sel, screen, true, 'vertical')).toBe(0);
    expect(dockedStripMask(sel, screen, true, 'horizontal')).toEqual([]);
    expect(dockedCrossSkip(sel, screen, true, 'horizontal')).toBe(154);
    expect(dockedStripMask(sel, screen, false, 'vertical')).toEqual([]);
    expect(dockedStripMask({ ...sel, y: 100, height: 300 }, screen, true, 'vertical')).toEqual([]);
  });
});

describe('size badge', () => {
  it('measures digits narrower than other characters', () => {
    expect(badgeWidth('1200 × 9000')).toBe(Math.ceil((10 * 0.56 + 0.72) * 11) + 14);
  });

  it('never overlaps the selection when the overlay is captured', () => {
    const sel = { x: 100, y: 100, width: 400, height: 300 };
    const badge = placeLongBadge(sel, screen, '400 × 1200', true)!;
    expect(badge.y).toBe(sel.y + sel.height + 8);
    expect(placeLongBadge({ x: 0, y: 0, width: 1920, height: 1080 }, screen, '1920 × 9000', true)).toBeNull();
    const full = { x: 0, y: 0, width: 1920, height: 1080 };
    expect(placeLongBadge(full, screen, '1920 × 9000', true)).toBeNull();
    const insideCorner = placeLongBadge(sel, screen, '400 × 1200', false)!;
    expect(insideCorner.x + insideCorner.width).toBe(sel.x + sel.width - 8);
  });
});

describe('size badge beside the rows of controls', () => {
  const meets = (a: { x: number; y: number; width: number; height: number }, b: typeof a) =>
    a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  // The rows as the view places them: toolbar (440 x 38) and key hints (560 x 28), 14 px below the
  // selection at its left edge, or docked at the screen's bottom left for a full-screen selection.
  const below = (sel: { x: number; y: number; width: number; height: number }) => [
    { x: sel.x, y: sel.y + sel.height + 14, width: 440, height: 38 },
    { x: sel.x, y: sel.y + sel.height + 58, width: 560, height: 28 },
  ];
  const cases = [
    { what: 'narrow selection, captured', sel: { x: 100, y: 100, width: 200, height: 100 }, captured: true },
    { what: 'wide selection, captured', sel: { x: 100, y: 100, width: 900, height: 300 }, captured: true },
    { what: 'narrow selection, not captured', sel: { x: 100, y: 100, width: 200, height: 100 }, captured: false },
  ];
  for (const c of cases) {
    it(`keeps clear of them: ${c.what}`, () => {
      const rows = below(c.sel);
      const badge = placeLongBadge(c.sel, screen, '200 × 1800', c.captured, rows);
      expect(badge).not.toBeNull();
      for (const row of rows) expect(meets(badge!, row)).toBe(false);
      if (c.captured) expect(meets(badge!, c.sel)).toBe(false);
    });
  }
  // The live preview beside a 300 x 360 selection grows with the picture: at 1845 rows it reaches past
  // the selection's lower corner, where the badge would sit beside it.
  const previewCases = [
    { what: 'room on the left of the selection', sel: { x: 120, y: 140, width: 300, height: 360 } },
    { what: 'the selection in the top left corner', sel: { x: 10, y: 10, width: 300, height: 360 } },
    { what: 'the selection in the right half', sel: { x: 1400, y: 300, width: 300, height: 360 } },
  ];
  for (const c of previewCases) {
    it(`keeps clear of the live preview and its frame: ${c.what}`, () => {
      const rows = below(c.sel);
      const preview = placeLongPreview(c.sel, screen, { width: 300, height: 1845 }, 'vertical', true)!;
      expect(preview.height).toBeGreaterThan(c.sel.height);
      const badge = placeLongBadge(c.sel, screen, '300 × 1845', true, rows, preview);
      expect(badge).not.toBeNull();
      const framed = { x: preview.x - 3, y: preview.y - 3, width: preview.width + 6, height: preview.height + 6 };
      for (const taken of [...rows, framed, c.sel]) expect(meets(badge!, taken)).toBe(false);
    });
  }
  it('moves up inside a full-screen selection whose rows are docked over its lower corner', () => {
    const full = { x: 0, y: 0, width: 1920, height: 1080 };
    const docked = [{ x: 1300, y: 1000, width: 620, height: 72 }];
    const badge = placeLongBadge(full, screen, '1920 × 9000', false, docked)!;
    expect(meets(badge, docked[0]!)).toBe(false);
    expect(badge.y).toBe(8);
  });
});

describe('notices', () => {
  it('maps the six host sentences and leaves others alone', () => {
    expect(longNoticeKey('Reached the 30000-pixel limit. Kept what is stitched so far.')).toBe('long.notice.limit');
    expect(longNoticeKey('Scroll slower so each frame can line up.')).toBe('long.notice.slow');
    expect(longNoticeKey('Scroll slower so each frame can line up. Kept what is stitched so far.')).toBe('long.notice.frame');
    expect(longNoticeKey('toString')).toBeNull();
    expect(longNoticeKey('Something else.')).toBeNull();
  });
});
