// Whether a mark drawn later covers a point, so a press there does not reach
// an earlier mark underneath it.

import { brushBox, insideBox } from './boxes';
import { measureStep, textBox, watermarkBox } from './rasters';
import { stepHitBoxes } from './stepGeometry';
import type { Box, PageMark, Point } from './types';

export function coversPoint(mark: PageMark, p: Point, selection: Box | null): boolean {
  switch (mark.kind) {
    case 'text': {
      const box = textBox(mark);
      return insideBox(p, { ...box, width: box.width + 8, height: box.height + 6 });
    }
    case 'watermark':
      if (!selection) return false;
      return insideBox(p, mark.place === 'tile' ? selection : watermarkBox(mark, selection));
    case 'step':
      return stepHitBoxes(mark, mark.callout === null ? null : measureStep(mark, 1)).some((box) => insideBox(p, box));
    case 'cover':
      return insideBox(p, mark.shape === 'pen' ? brushBox(mark.points, mark.amount) : mark);
    case 'shape':
      return (mark.fill !== 'none' || mark.marker) && insideBox(p, mark);
    default:
      return false;
  }
}

/** Whether any mark after index covers the point. */
export function coveredLater(marks: readonly PageMark[], index: number, p: Point, selection: Box | null): boolean {
  for (let i = index + 1; i < marks.length; i += 1) if (coversPoint(marks[i]!, p, selection)) return true;
  return false;
}

/** Whether a point lies on a step's badge area. */
export function onStep(marks: readonly PageMark[], p: Point): number {
  for (let i = marks.length - 1; i >= 0; i -= 1) {
    const mark = marks[i]!;
    if (mark.kind === 'step' && stepHitBoxes(mark, null).some((box) => insideBox(p, box))) return i;
  }
  return -1;
}
