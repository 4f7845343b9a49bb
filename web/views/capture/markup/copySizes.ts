// The sizes the host gives a mark when it draws the copy, for the page's own
// pictures of marks: the page shows each mark as the copy will hold it. The
// host works in pixels of the captured picture, the page in stage units; at a
// scale other than 1 (image pixels per stage unit) a rule the host applies in
// pixels is a different size in stage units, so each such rule is computed in
// pixels here, as the host computes it, and then brought to the stage.

import type { StepFace } from './types';

/** A width as the host scales one: times the scale, rounded, at least 1 pixel. */
function pixelWidth(width: number, scale: number): number {
  return Math.max(1, Math.round(width * scale));
}

/** The band a highlighter stroke covers, in stage units: three times its width in pixels, and never
 *  less than 12 pixels however thin the stroke (the host's floor is in pixels of the copy). */
export function highlighterWidth(stroke: number, scale: number): number {
  return Math.max(3 * pixelWidth(stroke, scale), 12) / scale;
}

/** How tall the figures and capitals of the interface's sans family (Noto Sans, DejaVu Sans) stand, as a
 *  share of the font size. */
const figureHeight = 0.72;

/** The font size of a step badge's label, in stage units. The host draws the label with its own glyphs of
 *  5 x 7 cells, fitted to a box of 0.72 by 0.62 of the badge (1.4 by 0.8 for a bare number) with one cell
 *  between glyphs and at least 1 pixel a cell; the page's font is sized so that its figures stand as
 *  tall as those 7 cells. */
export function stepLabelFont(size: number, label: string, face: StepFace, scale: number): number {
  const s = pixelWidth(size, scale);
  const chars = Math.max(1, [...label].length);
  const plain = face === 'plain';
  const width = plain ? 1.4 * s : 0.72 * s;
  const height = plain ? 0.8 * s : 0.62 * s;
  const cell = Math.max(Math.min(height / 7, width / (6 * chars - 1)), 1);
  return (7 * cell) / figureHeight / scale;
}
