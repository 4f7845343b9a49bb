// The rasters the page draws for the host: text marks (and their shadows),
// watermarks and step callout notes, in image pixels at a scale k (image
// pixels per stage unit).

import { currentLanguage } from '../../../runtime/i18n';
import { bytesToBase64, makeCanvas, measureText, type RasterCanvas } from './canvases';
import { cssFont, fontFamily, interfaceFamily } from './fonts';
import { stepGeometry, type StepGeometry } from './stepGeometry';
import type { Box, StepMark, TextMark, WatermarkMark } from './types';
import { contrastInk, isBlank, normalizeColor } from './values';

export interface Raster {
  width: number;
  height: number;
  pixels: string;
}

const hex = (color: string): string => `#${normalizeColor(color)}`;
const linesOf = (text: string): string[] => text.split(/\r?\n/);

/** The colour a text's shadow is drawn in: the ink that reads on its fill, else on its colour. */
export function shadowColor(mark: Pick<TextMark, 'fill' | 'color'>): string {
  return contrastInk(normalizeColor(mark.fill ?? mark.color));
}

interface TextLayout {
  font: string;
  size: number;
  padX: number;
  padY: number;
  lineHeight: number;
  lines: string[];
  widths: number[];
  width: number;
  height: number;
}

function layoutText(mark: TextMark, k: number): TextLayout {
  const size = Math.max(1, Math.round(mark.size * k));
  const padX = Math.max(1, Math.round(4 * k));
  const padY = Math.max(1, Math.round(3 * k));
  const font = cssFont(size, fontFamily(mark.font, currentLanguage()), mark.bold, mark.italic);
  const lines = linesOf(mark.text);
  const widths = lines.map((line) => measureText(line === '' ? ' ' : line, font));
  const lineHeight = Math.ceil(1.35 * size);
  return {
    font,
    size,
    padX,
    padY,
    lineHeight,
    lines,
    widths,
    width: Math.max(1, Math.ceil(Math.max(0, ...widths) + 2 * padX)),
    height: Math.max(1, Math.ceil(lineHeight * lines.length + 2 * padY)),
  };
}

function drawTextLines(ctx: CanvasRenderingContext2D, mark: TextMark, layout: TextLayout, ink: string, dx: number, dy: number): void {
  ctx.font = layout.font;
  ctx.textBaseline = 'top';
  ctx.fillStyle = ink;
  ctx.strokeStyle = ink;
  layout.lines.forEach((line, index) => {
    const top = dy + layout.padY + index * layout.lineHeight;
    ctx.fillText(line, dx + layout.padX, top);
    if (mark.underline && line !== '') {
      const width = Math.max(1, 0.06 * layout.size);
      ctx.fillRect(dx + layout.padX, top + 1.08 * layout.size, measureText(line, layout.font), width);
    }
  });
}

function paintText(canvas: RasterCanvas, mark: TextMark, layout: TextLayout, shadow: boolean, dx = 0, dy = 0): void {
  paintTextOn(canvas.context, mark, layout, shadow, dx, dy);
}

function paintTextOn(ctx: CanvasRenderingContext2D, mark: TextMark, layout: TextLayout, shadow: boolean, dx: number, dy: number): void {
  if (!shadow && mark.fill) {
    ctx.fillStyle = hex(mark.fill);
    ctx.fillRect(dx, dy, layout.width, layout.height);
  }
  drawTextLines(ctx, mark, layout, shadow ? shadowColor(mark) : hex(mark.color), dx, dy);
}

/** The raster of a text mark or of its shadow; none for a blank text or without a canvas. */
export function textRaster(mark: TextMark, k: number, shadow: boolean): Raster | null {
  if (isBlank(mark.text)) return null;
  const layout = layoutText(mark, k);
  const canvas = makeCanvas(layout.width, layout.height);
  if (!canvas) return null;
  paintText(canvas, mark, layout, shadow);
  return { width: canvas.width, height: canvas.height, pixels: bytesToBase64(canvas.pixels()) };
}

export interface PlacedRaster {
  x: number;
  y: number;
  pixelWidth: number;
  pixelHeight: number;
  pixels: string;
}

/** The text and its shadow in one raster, for a live recording's stream. */
export function combinedTextRaster(mark: TextMark, k: number): PlacedRaster {
  const layout = layoutText(mark, k);
  const dx = mark.shadow ? Math.round((mark.x + mark.shadowX) * k) - Math.round(mark.x * k) : 0;
  const dy = mark.shadow ? Math.round((mark.y + mark.shadowY) * k) - Math.round(mark.y * k) : 0;
  const canvas = makeCanvas(layout.width + Math.abs(dx), layout.height + Math.abs(dy));
  if (!canvas) throw new Error('Text raster unavailable.');
  const ox = Math.max(0, -dx);
  const oy = Math.max(0, -dy);
  if (mark.shadow) paintText(canvas, mark, layout, true, ox + dx, oy + dy);
  paintText(canvas, mark, layout, false, ox, oy);
  return {
    x: mark.x + Math.min(0, dx) / k,
    y: mark.y + Math.min(0, dy) / k,
    pixelWidth: canvas.width,
    pixelHeight: canvas.height,
    pixels: bytesToBase64(canvas.pixels()),
  };
}

/** Where a placed watermark of w by h goes inside a box. */
export function placeWatermark(place: string, box: Box, w: number, h: number): { x: number; y: number } {
  let x = box.x + 16;
  let y = box.y + 16;
  if (place === 'ne' || place === 'se') x = box.x + box.width - 16 - w;
  if (place === 'sw' || place === 'se' || place === 's') y = box.y + box.height - 16 - h;
  if (place === 'n' || place === 's' || place === 'c') x = box.x + (box.width - w) / 2;
  if (place === 'c') y = box.y + (box.height - h) / 2;
  return { x, y };
}

export function watermarkFont(mark: WatermarkMark, size: number): string {
  return cssFont(size, fontFamily(mark.font, currentLanguage()), false);
}

/**
 * The tile pattern: turned by -45 degrees about the stage's centre, columns
 * and rows far enough apart that the text never touches itself, covering the
 * stage's diagonal so no corner is left bare.
 */
export function drawWatermarkTiles(
  ctx: CanvasRenderingContext2D,
  mark: WatermarkMark,
  k: number,
  origin: { x: number; y: number },
  stage: { width: number; height: number },
): void {
  ctx.save();
  ctx.translate((stage.width / 2 - origin.x) * k, (stage.height / 2 - origin.y) * k);
  ctx.scale(k, k);
  ctx.rotate(-Math.PI / 4);
  ctx.globalAlpha = mark.opacity / 100;
  ctx.fillStyle = hex(mark.color);
  ctx.font = watermarkFont(mark, mark.size);
  ctx.textBaseline = 'middle';
  const s = ctx.measureText(mark.text).width;
  const column = Math.max(2 * mark.size, s + 3 * mark.size);
  const row = 4 * mark.size;
  const reach = Math.hypot(stage.width, stage.height);
  for (let y = -reach; y <= reach; y += row) {
    for (let x = -reach; x <= reach; x += column) ctx.fillText(mark.text, x, y);
  }
  ctx.restore();
}

export interface WatermarkRaster {
  x: number;
  y: number;
  width: number;
  height: number;
  pixels: string;
}

export function watermarkRaster(
  mark: WatermarkMark,
  box: Box,
  k: number,
  stageWidth: number,
  stageHeight: number,
): WatermarkRaster | null {
  if (isBlank(mark.text)) return null;
  if (mark.place === 'tile') {
    const canvas = makeCanvas(Math.max(1, Math.round(box.width * k)), Math.max(1, Math.round(box.height * k)));
    if (!canvas) return null;
    drawWatermarkTiles(canvas.context, mark, k, box, { width: stageWidth, height: stageHeight });
    return { x: box.x, y: box.y, width: canvas.width, height: canvas.height, pixels: bytesToBase64(canvas.pixels()) };
  }
  const size = Math.max(1, Math.round(mark.size * k));
  const font = watermarkFont(mark, size);
  const width = Math.max(1, Math.ceil(measureText(mark.text, font) + 2));
  const height = Math.max(1, Math.ceil(1.35 * size));
  const canvas = makeCanvas(width, height);
  if (!canvas) return null;
  const ctx = canvas.context;
  ctx.globalAlpha = mark.opacity / 100;
  ctx.fillStyle = hex(mark.color);
  ctx.font = font;
  ctx.textBaseline = 'top';
  ctx.fillText(mark.text, 1, 0.15 * size);
  const at = placeWatermark(mark.place, box, canvas.width / k, canvas.height / k);
  return { ...at, width: canvas.width, height: canvas.height, pixels: bytesToBase64(canvas.pixels()) };
}

/** The measures of a step's callout at scale k, in the interface's sans family. */
export function measureStep(step: StepMark, k: number): StepGeometry {
  return stepGeometry(step, k, interfaceFamily(currentLanguage()), measureText);
}

export interface NoteRaster {
  dx: number;
  dy: number;
  width: number;
  height: number;
  pixels: string;
}

function hasInk(canvas: RasterCanvas): boolean {
  const data = canvas.pixels();
  for (let i = 3; i < data.length; i += 4) if (data[i]! > 12) return true;
  return false;
}

function drawNote(canvas: RasterCanvas, step: StepMark, g: StepGeometry, family: string, stroke: number): void {
  const ctx = canvas.context;
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.font = cssFont(g.fontSize, family, true);
  ctx.textBaseline = 'top';
  ctx.lineJoin = 'round';
  ctx.lineWidth = stroke;
  ctx.strokeStyle = g.ink;
  ctx.fillStyle = hex(step.color);
  g.lines.forEach((line, index) => {
    const top = g.glyphStroke + index * g.lineHeight;
    ctx.strokeText(line, g.glyphStroke, top);
    ctx.fillText(line, g.glyphStroke, top);
  });
}

/** The callout note of a step as a PNG (raw RGBA when PNG export fails); none without callout text. */
export function stepNoteRaster(step: StepMark, k: number): NoteRaster | null {
  if (isBlank(step.callout)) return null;
  const g = measureStep(step, k);
  const width = Math.min(4096, Math.max(1, Math.round(g.boxWidth)));
  const height = Math.min(4096, Math.max(1, Math.round(g.boxHeight)));
  const canvas = makeCanvas(width, height);
  if (!canvas) return null;
  const detach = canvas.attach?.();
  try {
    drawNote(canvas, step, g, interfaceFamily(currentLanguage()), g.glyphStroke);
    if (!hasInk(canvas)) {
      drawNote(canvas, step, g, 'sans-serif', Math.max(1, g.glyphStroke));
      if (!hasInk(canvas)) return null;
    }
    const url = canvas.pngDataUrl();
    const comma = url?.indexOf(',') ?? -1;
    const png = url && url.startsWith('data:image/png') && comma > 0 ? url.slice(comma + 1).replace(/\s/g, '') : '';
    const at = measureStep(step, 1);
    return {
      dx: at.textLeft,
      dy: at.textTop,
      width: canvas.width,
      height: canvas.height,
      pixels: png !== '' ? png : bytesToBase64(canvas.pixels()),
    };
  } finally {
    detach?.();
  }
}

/** A text mark's box on the stage (its raster at scale 1). */
export function textBox(mark: TextMark): Box {
  const layout = layoutText(mark, 1);
  return { x: mark.x, y: mark.y, width: layout.width, height: layout.height };
}

/** The width of a text mark's widest line on the stage, measured in its own font. */
export function widestLine(mark: TextMark): number {
  return Math.max(0, ...layoutText(mark, 1).widths);
}

/** A placed watermark's box on the stage. */
export function watermarkBox(mark: WatermarkMark, selection: Box): Box {
  const width = measureText(mark.text, watermarkFont(mark, mark.size)) + 2;
  const height = 1.35 * mark.size;
  return { ...placeWatermark(mark.place, selection, width, height), width, height };
}

/** Draws a text mark (its shadow first when it has one) at a scale, with its corner at (dx, dy). */
export function drawTextMark(ctx: CanvasRenderingContext2D, mark: TextMark, k: number, dx: number, dy: number): void {
  if (isBlank(mark.text)) return;
  const layout = layoutText(mark, k);
  if (mark.shadow) paintTextOn(ctx, mark, layout, true, dx + mark.shadowX * k, dy + mark.shadowY * k);
  paintTextOn(ctx, mark, layout, false, dx, dy);
}

/** Draws a placed watermark's text at a scale, with its box's corner at (dx, dy). */
export function drawPlacedWatermark(ctx: CanvasRenderingContext2D, mark: WatermarkMark, k: number, dx: number, dy: number): void {
  const size = Math.max(1, Math.round(mark.size * k));
  ctx.save();
  ctx.globalAlpha = mark.opacity / 100;
  ctx.fillStyle = hex(mark.color);
  ctx.font = watermarkFont(mark, size);
  ctx.textBaseline = 'top';
  ctx.fillText(mark.text, dx + 1, dy + 0.15 * size);
  ctx.restore();
}
