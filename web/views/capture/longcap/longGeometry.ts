// The pure rules of the long-capture controls: where the live preview and the
// size badge go, the part of the selection a docked toolbar covers, and how
// host notices map to texts.

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export type LongDirection = 'vertical' | 'horizontal';

export const previewScale = 0.2;
export const previewGap = 12;
export const screenMargin = 8;
export const leastPreviewRoom = 64;
export const badgeHeight = 22;
export const dockedStrip = 176 + 8;

/** The six sentences the host sends, and the keys the page shows for them. */
const noticeKeys: Readonly<Record<string, string>> = {
  'Scroll slower so each frame can line up.': 'long.notice.slow',
  'Scroll slower so the first frame can settle.': 'long.notice.settle',
  'Scroll slower so each frame can line up. Kept what is stitched so far.': 'long.notice.frame',
  'Reached the end. Kept what is stitched so far.': 'long.notice.end',
  'Reached the 30000-pixel limit. Kept what is stitched so far.': 'long.notice.limit',
  'Scrolled past the stitched part. Scroll back slowly to pick it up again.': 'long.notice.past',
};

/** The key of a known host notice, or null for any other text (shown as it is). */
export function longNoticeKey(notice: string): string | null {
  return Object.prototype.hasOwnProperty.call(noticeKeys, notice) ? (noticeKeys[notice] ?? null) : null;
}

function meets(a: Box, b: Box): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

function inside(a: Box, screen: Size): boolean {
  return a.x >= 0 && a.y >= 0 && a.x + a.width <= screen.width && a.y + a.height <= screen.height;
}

const clampTo = (v: number, lo: number, hi: number): number => Math.max(lo, Math.min(v, hi));

/**
 * Where the live preview of the stitched picture goes: beside the selection on
 * the first side with room that neither meets the selection nor leaves the
 * screen; else nothing when the overlay is captured (anything drawn over the
 * selection would end up in the frames), or the top left corner.
 */
export function placeLongPreview(sel: Box, screen: Size, picture: Size, direction: LongDirection, captured: boolean): Box | null {
  if (picture.width <= 0 || picture.height <= 0) return null;
  let width: number;
  let height: number;
  if (direction === 'vertical') {
    width = sel.width * previewScale;
    height = (width * picture.height) / picture.width;
  } else {
    height = sel.height * previewScale;
    width = (height * picture.width) / picture.height;
  }
  const cx = sel.x + sel.width / 2;
  const cy = sel.y + sel.height / 2;
  const across = cx >= screen.width / 2 ? ['left', 'right'] : ['right', 'left'];
  const along = cy >= screen.height / 2 ? ['top', 'bottom'] : ['bottom', 'top'];
  for (const side of [...across, ...along]) {
    const roomAcross =
      side === 'left'
        ? sel.x - previewGap - screenMargin
        : side === 'right'
          ? screen.width - screenMargin - (sel.x + sel.width + previewGap)
          : screen.width - 2 * screenMargin;
    const roomAlong =
      side === 'top'
        ? sel.y - previewGap - screenMargin
        : side === 'bottom'
          ? screen.height - screenMargin - (sel.y + sel.height + previewGap)
          : screen.height - 2 * screenMargin;
    if (roomAcross < leastPreviewRoom || roomAlong < leastPreviewRoom) continue;
    const scale = Math.min(roomAcross / width, roomAlong / height, 1);
    const w = Math.max(1, width * scale);
    const h = Math.max(1, height * scale);
    let x: number;
    let y: number;
    if (side === 'left' || side === 'right') {
      x = side === 'left' ? sel.x - previewGap - w : sel.x + sel.width + previewGap;
      y = clampTo(cy - h / 2, screenMargin, screen.height - screenMargin - h);
    } else {
      x = clampTo(cx - w / 2, screenMargin, screen.width - screenMargin - w);
      y = side === 'top' ? sel.y - previewGap - h : sel.y + sel.height + previewGap;
    }
    const box = { x, y, width: w, height: h };
    if (meets(box, sel) || !inside(box, screen)) continue;
    return box;
  }
  if (captured) return null;
  return {
    x: screenMargin,
    y: screenMargin,
    width: Math.max(1, Math.min(width, screen.width - 2 * screenMargin)),
    height: Math.max(1, Math.min(height, screen.height - 2 * screenMargin)),
  };
}

function stripBounds(sel: Box, screen: Size): { top: number; bottom: number } {
  return { top: Math.max(sel.y, screen.height - dockedStrip), bottom: Math.min(sel.y + sel.height, screen.height) };
}

/** The part of a vertical selection under a docked toolbar, left out of stitching. */
export function dockedStripMask(sel: Box, screen: Size, docked: boolean, direction: LongDirection): Box[] {
  if (!docked || direction !== 'vertical') return [];
  const { top, bottom } = stripBounds(sel, screen);
  return bottom > top ? [{ x: sel.x, y: top, width: sel.width, height: bottom - top }] : [];
}

/** The rows of a horizontal selection under a docked toolbar, skipped across the stitch. */
export function dockedCrossSkip(sel: Box, screen: Size, docked: boolean, direction: LongDirection): number {
  if (!docked || direction !== 'horizontal') return 0;
  const { top, bottom } = stripBounds(sel, screen);
  return Math.max(0, Math.round(bottom - top));
}

/** The badge's width for its text: digits and spaces are narrow. */
export function badgeWidth(text: string): number {
  let sum = 0;
  for (const ch of text) sum += /[0-9 ]/.test(ch) ? 0.56 : 0.72;
  return Math.ceil(sum * 11) + 14;
}

/** The live preview's frame, drawn outside its box (long.css). */
export const previewBorder = 3;

function grown(box: Box, by: number): Box {
  return { x: box.x - by, y: box.y - by, width: box.width + 2 * by, height: box.height + 2 * by };
}

/**
 * The size badge: inside the selection's lower right corner, or outside it when the overlay is
 * captured (then never over the selection); in either case clear of the rows of controls (`rows`: the
 * toolbar, notes and key hints) and of the live preview with its frame (`preview`, which grows with the
 * stitched picture until it may reach past the selection's corners), and inside the screen's margin.
 * The first such corner of a fixed order is taken, the places beside the preview last; none when every
 * one is covered.
 */
export function placeLongBadge(
  sel: Box,
  screen: Size,
  text: string,
  captured: boolean,
  rows: readonly Box[] = [],
  preview: Box | null = null,
): Box | null {
  const width = badgeWidth(text);
  const right = sel.x + sel.width;
  const bottom = sel.y + sel.height;
  // Each corner names the badge's bottom right.
  const corners = captured
    ? [
        { x: Math.min(right - 8, screen.width - 8), y: bottom + 8 + badgeHeight },
        { x: right + 8 + width, y: bottom - 28 },
        { x: sel.x - 8, y: bottom - 28 },
        { x: Math.min(right - 8, screen.width - 8), y: sel.y - 8 },
      ]
    : [
        { x: right - 8, y: bottom - 28 + badgeHeight },
        { x: right - 8, y: sel.y + 8 + badgeHeight },
        { x: sel.x + 8 + width, y: bottom - 28 + badgeHeight },
        { x: sel.x + 8 + width, y: sel.y + 8 + badgeHeight },
      ];
  const covered: Box[] = [...rows];
  if (preview) {
    const framed = grown(preview, previewBorder);
    covered.push(framed);
    // Beyond the preview's outer side, level with the selection's bottom, then below and above it.
    const outer = framed.x >= right ? framed.x + framed.width + 8 + width : framed.x - 8;
    corners.push(
      { x: outer, y: bottom - 28 },
      { x: framed.x + framed.width, y: framed.y + framed.height + 8 + badgeHeight },
      { x: framed.x + framed.width, y: framed.y - 8 },
    );
  }
  const margin = captured ? 8 : 0;
  for (const corner of corners) {
    const box = { x: corner.x - width, y: corner.y - badgeHeight, width, height: badgeHeight };
    const onScreen =
      box.x >= margin &&
      box.y >= margin &&
      box.x + box.width <= screen.width - margin &&
      box.y + box.height <= screen.height - margin;
    if (onScreen && !(captured && meets(box, sel)) && !covered.some((c) => meets(box, c))) return box;
  }
  return null;
}
