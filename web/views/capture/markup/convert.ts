// Turns a page mark into the records the host validates and renders. Shapes,
// pens, lines and erases travel as they are; covers, texts, watermarks and
// steps are rebuilt, the texts as rasters drawn with the page's fonts.

import type { CoverMarkRecord, MarkRecord, StepMarkRecord, TextMarkRecord } from '../../../runtime/contract.gen';
import { measureStep, stepNoteRaster, textRaster, watermarkRaster } from './rasters';
import type { Box, CoverMark, PageMark, StepMark, TextMark, WatermarkMark } from './types';
import { finiteOr, isBlank } from './values';

/** The record the host reads for a mark; declared with the host's shapes, so a key cannot drift. */
export type { MarkRecord };

export interface ConvertContext {
  /** Image pixels per stage unit. */
  scale: number;
  selection: Box | null;
  stageWidth: number;
  stageHeight: number;
}

export const conversionErrors = {
  text: 'The text raster did not come back in one piece.',
  shadow: 'The text shadow raster did not come back in one piece.',
  watermark: 'The watermark raster did not come back in one piece.',
  note: 'The step note raster did not come back in one piece.',
  noStage: 'The watermark has no stage to draw on.',
} as const;

function coverRecord(mark: CoverMark): CoverMarkRecord {
  const brush = mark.shape === 'pen';
  return {
    kind: 'cover',
    x: finiteOr(mark.x, 0),
    y: finiteOr(mark.y, 0),
    width: finiteOr(mark.width, 0),
    height: finiteOr(mark.height, 0),
    mode: brush ? 'mosaic' : mark.mode,
    amount: finiteOr(mark.amount, 12),
    color: brush ? '1c1c1e' : mark.color,
    shape: mark.shape,
    grain: finiteOr(mark.grain, 12),
    points: brush ? mark.points : [],
  };
}

function textRecord(mark: TextMark, scale: number): TextMarkRecord[] {
  if (isBlank(mark.text)) return [];
  const main = textRaster(mark, scale, false);
  if (!main) throw new Error(conversionErrors.text);
  let shadowPixels = '';
  if (mark.shadow) {
    const shadow = textRaster(mark, scale, true);
    if (!shadow) throw new Error(conversionErrors.shadow);
    shadowPixels = shadow.pixels;
  }
  return [
    {
      kind: 'text',
      x: mark.x,
      y: mark.y,
      pixelWidth: main.width,
      pixelHeight: main.height,
      pixels: main.pixels,
      shadowPixels,
      shadowX: mark.x + mark.shadowX,
      shadowY: mark.y + mark.shadowY,
    },
  ];
}

function watermarkRecord(mark: WatermarkMark, context: ConvertContext): TextMarkRecord[] {
  if (isBlank(mark.text)) return [];
  if (!context.selection) throw new Error(conversionErrors.noStage);
  const raster = watermarkRaster(mark, context.selection, context.scale, context.stageWidth, context.stageHeight);
  if (!raster) throw new Error(conversionErrors.watermark);
  return [{ kind: 'text', x: raster.x, y: raster.y, pixelWidth: raster.width, pixelHeight: raster.height, pixels: raster.pixels }];
}

/** The callout's guide: none without a callout, else from the badge's edge to the far end of the note. */
function stepGuide(mark: StepMark): number {
  if (mark.callout === null) return 0;
  try {
    const g = measureStep(mark, 1);
    const guide = Math.max(1, g.lineEnd - g.leaderStart);
    return Number.isFinite(guide) ? guide : 1;
  } catch (error) {
    if (!isBlank(mark.callout)) throw error;
    return Math.max(8, Math.round(mark.size));
  }
}

function stepRecord(mark: StepMark, scale: number): StepMarkRecord {
  const guide = stepGuide(mark);
  let note = { dx: 0, dy: 0, width: 0, height: 0, pixels: '' };
  if (!isBlank(mark.callout)) {
    const raster = stepNoteRaster(mark, scale);
    if (!raster) throw new Error(conversionErrors.note);
    note = raster;
  }
  return {
    kind: 'step',
    x: finiteOr(mark.x, 0),
    y: finiteOr(mark.y, 0),
    n: mark.n,
    color: mark.color,
    face: mark.face,
    series: mark.series,
    size: finiteOr(mark.size, 28),
    arrow: mark.arrow,
    guide,
    noteX: note.dx,
    noteY: note.dy,
    noteW: note.width,
    noteH: note.height,
    notePixels: note.pixels,
  };
}

/** The host records of one page mark; throws one of the conversion errors' texts. */
export function convertMark(mark: PageMark, context: ConvertContext): MarkRecord[] {
  switch (mark.kind) {
    case 'shape':
    case 'pen':
    case 'line':
    case 'erase':
      return [mark];
    case 'cover':
      return [coverRecord(mark)];
    case 'text':
      return textRecord(mark, context.scale);
    case 'watermark':
      return watermarkRecord(mark, context);
    case 'step':
      return [stepRecord(mark, context.scale)];
  }
}

/** Image pixels per stage unit: the preview's pixel width over the stage's width, 1 without either. */
export function imageScale(canvasWidth: number | null, stageWidth: number): number {
  if (!canvasWidth || !(stageWidth > 0)) return 1;
  return canvasWidth / stageWidth;
}
