// The loupe's rules: which picture pixel the pointer names, where the loupe
// goes beside the pointer, how its colour is written, and how the 15 x 11 grid
// the host sends is drawn magnified.

import { clamp, type Bounds, type Point, type Size } from './geometry';

export const loupeColumns = 15;
export const loupeRows = 11;
export const loupeWidth = 118;
export const loupeGridHeight = 86;
/** The grid plus two lines of text, which is what placement must keep clear. */
export const loupeHeight = 122;

export type ColourFormat = 'hex' | 'rgb' | 'hsl';

export function nextColourFormat(format: ColourFormat): ColourFormat {
  return format === 'hex' ? 'rgb' : format === 'rgb' ? 'hsl' : 'hex';
}

function hex(value: number): string {
  return Math.round(value).toString(16).toUpperCase().padStart(2, '0');
}

function hslText(r: number, g: number, b: number): string {
  const rn = r / 255;
  const gn = g / 255;
  const bn = b / 255;
  const max = Math.max(rn, gn, bn);
  const min = Math.min(rn, gn, bn);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === rn) h = (gn - bn) / d + (gn < bn ? 6 : 0);
    else if (max === gn) h = (bn - rn) / d + 2;
    else h = (rn - gn) / d + 4;
    h /= 6;
  }
  return `${Math.round(h * 360)}, ${Math.round(s * 100)}%, ${Math.round(l * 100)}%`;
}

export function colourText(r: number, g: number, b: number, format: ColourFormat): string {
  if (format === 'hex') return `#${hex(r)}${hex(g)}${hex(b)}`;
  if (format === 'rgb') return `${r}, ${g}, ${b}`;
  return hslText(r, g, b);
}

/** The picture pixel under a stage point, or null when any size is still 0. */
export function picturePixel(point: Point, stage: Size, picture: Size): Point | null {
  if (stage.width <= 0 || stage.height <= 0 || picture.width <= 0 || picture.height <= 0) return null;
  return {
    x: Math.min(picture.width - 1, Math.max(0, Math.floor((point.x * picture.width) / stage.width))),
    y: Math.min(picture.height - 1, Math.max(0, Math.floor((point.y * picture.height) / stage.height))),
  };
}

function boxHolds(corner: Point, p: Point): boolean {
  return (
    p.x >= corner.x - 8 &&
    p.x <= corner.x + loupeWidth + 8 &&
    p.y >= corner.y - 8 &&
    p.y <= corner.y + loupeHeight + 8
  );
}

/** Beside the pointer, on the first side that leaves it uncovered, inside the area less 8 px. */
export function placeLoupe(p: Point, area: Bounds): Point {
  const spots = [
    { x: p.x + 16, y: p.y + 16 },
    { x: p.x - 16 - loupeWidth, y: p.y + 16 },
    { x: p.x + 16, y: p.y - 16 - loupeHeight },
    { x: p.x - 16 - loupeWidth, y: p.y - 16 - loupeHeight },
  ].map((spot) => ({
    x: clamp(spot.x, area.left + 8, area.right - 8 - loupeWidth),
    y: clamp(spot.y, area.top + 8, area.bottom - 8 - loupeHeight),
  }));
  const clear = spots.find((spot) => !boxHolds(spot, p));
  if (clear) return clear;
  const centreDistance = (spot: Point): number =>
    Math.hypot(spot.x + loupeWidth / 2 - p.x, spot.y + loupeHeight / 2 - p.y);
  return spots.reduce((best, spot) => (centreDistance(spot) < centreDistance(best) ? spot : best));
}

export interface LoupeData {
  left: number;
  top: number;
  r: number;
  g: number;
  b: number;
  cells: Uint8ClampedArray;
}

/** The reply's 660 numbers as bytes, or null when the grid is not the expected size. */
export function readCells(value: unknown): Uint8ClampedArray | null {
  if (!Array.isArray(value) || value.length !== loupeColumns * loupeRows * 4) return null;
  if (!value.every((cell) => typeof cell === 'number')) return null;
  return Uint8ClampedArray.from(value as number[]);
}

/** Draws the grid magnified, with a cross-hair over the centre pixel. */
export function drawLoupeGrid(canvas: HTMLCanvasElement, cells: Uint8ClampedArray, ratio: number): void {
  canvas.width = Math.round(loupeWidth * ratio);
  canvas.height = Math.round(loupeGridHeight * ratio);
  const context = canvas.getContext('2d');
  if (!context) return;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.fillStyle = '#3a3a3c';
  context.fillRect(0, 0, loupeWidth, loupeGridHeight);
  const cellWidth = loupeWidth / loupeColumns;
  const cellHeight = loupeGridHeight / loupeRows;
  for (let row = 0; row < loupeRows; row += 1) {
    for (let column = 0; column < loupeColumns; column += 1) {
      const at = (row * loupeColumns + column) * 4;
      const alpha = cells[at + 3] ?? 0;
      if (alpha === 0) continue;
      context.fillStyle = `rgba(${cells[at]}, ${cells[at + 1]}, ${cells[at + 2]}, ${alpha / 255})`;
      // Half a pixel larger than a cell, so that neighbours overlap without seams.
      context.fillRect(column * cellWidth, row * cellHeight, 8.366666666666667, 8.318181818181818);
    }
  }
  context.strokeStyle = '#fff';
  context.lineWidth = 1;
  context.beginPath();
  context.moveTo(7.5 * cellWidth, 0);
  context.lineTo(7.5 * cellWidth, loupeGridHeight);
  context.moveTo(0, 5.5 * cellHeight);
  context.lineTo(loupeWidth, 5.5 * cellHeight);
  context.stroke();
}
