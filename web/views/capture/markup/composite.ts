// Earlier marks drawn onto a region of the picture in image pixels, so a
// cover's preview blurs or pixelates what the host will have under it.

import { blur, brushMosaic, mosaic, type Pixels } from './coverPixels';
import { lineGeometry } from './lineGeometry';
import { stageDash } from './palettes';
import { currentLanguage } from '../../../runtime/i18n';
import { highlighterWidth, stepLabelFont } from './copySizes';
import { interfaceFamily } from './fonts';
import { drawPlacedWatermark, drawTextMark, drawWatermarkTiles, watermarkBox } from './rasters';
import { arrowOffset, stepArrow } from './stepGeometry';
import { contrastInk, isBlank, stepLabel } from './values';
import type { CoverMark, PageMark, Point } from './types';

export interface Region {
  /** The stage's size in stage units, for the marks placed on the whole stage (tiled watermarks). */
  stage?: { width: number; height: number };
  /** The committed selection, where placed watermarks go. */
  selection?: { x: number; y: number; width: number; height: number } | null;
  /** The region's top-left in image pixels. */
  left: number;
  top: number;
  width: number;
  height: number;
  /** Image pixels per stage unit. */
  sx: number;
  sy: number;
}

function tracePath(ctx: CanvasRenderingContext2D, points: readonly Point[], region: Region): void {
  ctx.beginPath();
  points.forEach((p, i) => {
    const x = p.x * region.sx - region.left;
    const y = p.y * region.sy - region.top;
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  });
  if (points.length === 1) ctx.lineTo(points[0]!.x * region.sx - region.left, points[0]!.y * region.sy - region.top);
}

function drawShape(ctx: CanvasRenderingContext2D, mark: Extract<PageMark, { kind: 'shape' }>, region: Region): void {
  const m = (region.sx + region.sy) / 2;
  ctx.save();
  ctx.translate((mark.x + mark.width / 2) * region.sx - region.left, (mark.y + mark.height / 2) * region.sy - region.top);
  ctx.rotate((mark.rotation * Math.PI) / 180);
  const w = mark.width * region.sx;
  const h = mark.height * region.sy;
  ctx.beginPath();
  if (mark.shape === 'rect') ctx.roundRect(-w / 2, -h / 2, w, h, Math.min(mark.radius * m, Math.min(w, h) / 2));
  else ctx.ellipse(0, 0, w / 2, h / 2, 0, 0, Math.PI * 2);
  ctx.fillStyle = ctx.strokeStyle = `#${mark.color}`;
  if (mark.fill !== 'none' || mark.marker) {
    ctx.globalAlpha = mark.fill === 'translucent' ? (mark.marker ? 0.38 : 0.4) : 1;
    if (mark.fill === 'multiply') ctx.globalCompositeOperation = 'multiply';
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
  }
  if (!mark.marker && mark.stroke > 0) {
    ctx.lineWidth = mark.stroke * m;
    ctx.setLineDash(stageDash(mark.line, mark.stroke).map((d) => d * m));
    ctx.stroke();
  }
  ctx.restore();
}

function drawStep(ctx: CanvasRenderingContext2D, mark: Extract<PageMark, { kind: 'step' }>, region: Region): void {
  const m = (region.sx + region.sy) / 2;
  const cx = mark.x * region.sx - region.left;
  const cy = mark.y * region.sy - region.top;
  const r = (mark.size * m) / 2;
  const color = `#${mark.color}`;
  const ink = contrastInk(mark.color);
  const bare = mark.face === 'hollow' || mark.face === 'plain';
  ctx.beginPath();
  if (mark.face === 'square') ctx.roundRect(cx - r, cy - r, 2 * r, 2 * r, 4 * m);
  else ctx.arc(cx, cy, r, 0, Math.PI * 2);
  if (!bare) {
    ctx.fillStyle = color;
    ctx.fill();
  }
  if (mark.face === 'ring' || mark.face === 'hollow') {
    ctx.lineWidth = 2 * m;
    ctx.strokeStyle = mark.face === 'ring' ? ink : color;
    ctx.stroke();
  }
  ctx.fillStyle = bare ? color : ink;
  const label = stepLabel(mark.n, mark.series);
  ctx.font = `650 ${stepLabelFont(mark.size, label, mark.face, m) * m}px ${interfaceFamily(currentLanguage())}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(label, cx, cy);
  if (mark.arrow) {
    const a = stepArrow(mark.size);
    const x0 = cx + arrowOffset(mark, m) + a.gap * m;
    ctx.fillStyle = color;
    ctx.fillRect(x0, cy - a.half * m, a.shaft * m, 2 * a.half * m);
    ctx.beginPath();
    ctx.moveTo(x0 + a.shaft * m, cy - a.spread * m);
    ctx.lineTo(x0 + a.length * m, cy);
    ctx.lineTo(x0 + a.shaft * m, cy + a.spread * m);
    ctx.fill();
  }
}

function drawMark(ctx: CanvasRenderingContext2D, mark: PageMark, region: Region): void {
  const m = (region.sx + region.sy) / 2;
  ctx.save();
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  if (mark.kind === 'shape') drawShape(ctx, mark, region);
  else if (mark.kind === 'text') drawTextMark(ctx, mark, m, mark.x * region.sx - region.left, mark.y * region.sy - region.top);
  else if (mark.kind === 'step') drawStep(ctx, mark, region);
  else if (mark.kind === 'watermark') drawWatermark(ctx, mark, region);
  else if (mark.kind === 'pen') {
    ctx.strokeStyle = `#${mark.color}`;
    ctx.lineWidth = (mark.highlight ? highlighterWidth(mark.stroke, region.sx) : mark.stroke) * m;
    if (mark.highlight && mark.blend === 'translucent') ctx.globalAlpha = 0.38;
    if (mark.highlight && mark.blend === 'multiply') ctx.globalCompositeOperation = 'multiply';
    if (!mark.highlight) ctx.setLineDash(stageDash(mark.line, mark.stroke).map((d) => d * m));
    tracePath(ctx, mark.points, region);
    ctx.stroke();
  } else if (mark.kind === 'line') {
    const geometry = lineGeometry(mark);
    ctx.strokeStyle = ctx.fillStyle = `#${mark.color}`;
    ctx.lineWidth = mark.stroke * m;
    ctx.setLineDash(stageDash(mark.line, mark.stroke).map((d) => d * m));
    tracePath(ctx, geometry.path, region);
    ctx.stroke();
    ctx.setLineDash([]);
    for (const piece of geometry.heads) {
      if (piece.kind === 'disk') {
        ctx.beginPath();
        ctx.arc(piece.center.x * region.sx - region.left, piece.center.y * region.sy - region.top, piece.radius * m, 0, Math.PI * 2);
        ctx.fill();
      } else {
        tracePath(ctx, piece.points, region);
        if (piece.kind === 'polygon') {
          ctx.closePath();
          ctx.fill();
        } else {
          ctx.lineWidth = piece.width * m;
          ctx.stroke();
        }
      }
    }
  }
  ctx.restore();
}

function drawWatermark(ctx: CanvasRenderingContext2D, mark: Extract<PageMark, { kind: 'watermark' }>, region: Region): void {
  if (isBlank(mark.text) || !region.selection) return;
  const m = (region.sx + region.sy) / 2;
  if (mark.place === 'tile') {
    if (region.stage) drawWatermarkTiles(ctx, mark, m, { x: region.left / region.sx, y: region.top / region.sy }, region.stage);
    return;
  }
  const box = watermarkBox(mark, region.selection);
  drawPlacedWatermark(ctx, mark, m, box.x * region.sx - region.left, box.y * region.sy - region.top);
}

/** Applies a cover onto the region's pixels. */
export function applyCover(pixels: Pixels, mark: CoverMark, region: Region): void {
  const m = (region.sx + region.sy) / 2;
  if (mark.shape === 'pen') {
    brushMosaic(pixels, { x: region.left, y: region.top }, mark.points, { x: region.sx, y: region.sy }, mark.amount, mark.grain);
    return;
  }
  if (mark.mode === 'solid') {
    const { r, g, b } = { r: parseInt(mark.color.slice(0, 2), 16), g: parseInt(mark.color.slice(2, 4), 16), b: parseInt(mark.color.slice(4, 6), 16) };
    for (let i = 0; i < pixels.data.length; i += 4) pixels.data.set([r, g, b, 255], i);
    return;
  }
  if (mark.mode === 'blur') blur(pixels, Math.max(1, Math.round(mark.amount * m)));
  else mosaic(pixels, Math.max(2, Math.round(mark.amount * m)));
}

/**
 * The region with every earlier mark applied in order: erases restore the
 * pristine pixels, covers work on the pixels, other marks are drawn. A mark
 * that fails to draw is skipped.
 */
export function compositeEarlier(ctx: CanvasRenderingContext2D, region: Region, earlier: readonly PageMark[]): void {
  const pristine = ctx.getImageData(0, 0, region.width, region.height);
  for (const mark of earlier) {
    try {
      if (mark.kind === 'erase') restoreErase(ctx, pristine, mark, region);
      else if (mark.kind === 'cover') coverOnCanvas(ctx, mark, region);
      else drawMark(ctx, mark, region);
    } catch {
      // A mark that cannot be drawn here leaves the preview as it was.
    }
  }
}

function restoreErase(ctx: CanvasRenderingContext2D, pristine: ImageData, mark: Extract<PageMark, { kind: 'erase' }>, region: Region): void {
  const m = (region.sx + region.sy) / 2;
  const scratch = document.createElement('canvas');
  scratch.width = region.width;
  scratch.height = region.height;
  const sctx = scratch.getContext('2d');
  if (!sctx) return;
  sctx.putImageData(pristine, 0, 0);
  ctx.save();
  ctx.beginPath();
  if (mark.shape === 'rect') ctx.rect(mark.x * region.sx - region.left, mark.y * region.sy - region.top, mark.width * region.sx, mark.height * region.sy);
  else {
    ctx.lineWidth = mark.size * m;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    tracePath(ctx, mark.points, region);
    ctx.strokeStyle = ctx.createPattern(scratch, 'no-repeat') ?? '#000';
    ctx.stroke();
    ctx.restore();
    return;
  }
  ctx.clip();
  ctx.drawImage(scratch, 0, 0);
  ctx.restore();
}

function coverOnCanvas(ctx: CanvasRenderingContext2D, mark: CoverMark, region: Region): void {
  const image = ctx.getImageData(0, 0, region.width, region.height);
  const box = mark.shape === 'pen' ? null : mark;
  const pixels: Pixels = { width: region.width, height: region.height, data: image.data };
  if (!box) {
    const copy = new Uint8ClampedArray(image.data);
    const brushed: Pixels = { ...pixels, data: copy };
    applyCover(brushed, mark, region);
    for (let i = 0; i < copy.length; i += 4) if (copy[i + 3] === 255) image.data.set(copy.subarray(i, i + 4), i);
    ctx.putImageData(image, 0, 0);
    return;
  }
  const left = Math.max(0, Math.round(box.x * region.sx - region.left));
  const top = Math.max(0, Math.round(box.y * region.sy - region.top));
  const right = Math.min(region.width, Math.round((box.x + box.width) * region.sx - region.left));
  const bottom = Math.min(region.height, Math.round((box.y + box.height) * region.sy - region.top));
  if (right <= left || bottom <= top) return;
  const part = ctx.getImageData(left, top, right - left, bottom - top);
  applyCover({ width: part.width, height: part.height, data: part.data }, mark, region);
  ctx.putImageData(part, left, top);
}
