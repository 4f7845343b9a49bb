// New marks, each starting from the current tool options.

import { brushBox } from './boxes';
import type {
  Box,
  CoverMark,
  EraseMark,
  LineMark,
  PageMark,
  PenMark,
  Point,
  ShapeKind,
  ShapeMark,
  StepMark,
  TextMark,
  ToolOptions,
  WatermarkMark,
} from './types';

export function newShape(box: Box, kind: ShapeKind, o: ToolOptions): ShapeMark {
  return {
    kind: 'shape',
    marker: false,
    ...box,
    color: o.shapeColor,
    stroke: o.stroke,
    shape: kind,
    line: o.shapeLine,
    radius: kind === 'rect' ? o.radius : 0,
    fill: o.shapeFill,
    rotation: 0,
  };
}

export function newHighlightBox(box: Box, o: ToolOptions): ShapeMark {
  return { kind: 'shape', marker: true, ...box, color: o.highlightColor, stroke: o.stroke, shape: 'rect', line: 'solid', radius: 0, fill: o.blend, rotation: 0 };
}

export function newPen(points: Point[], o: ToolOptions): PenMark {
  const highlight = o.penKind === 'highlight';
  return { kind: 'pen', points, color: highlight ? o.highlightColor : o.penColor, stroke: o.stroke, highlight, line: o.penLine, blend: o.blend };
}

export function newLine(points: Point[], o: ToolOptions): LineMark {
  return { kind: 'line', mode: o.lineMode, points, color: o.penColor, stroke: o.stroke, line: o.lineStyle, arrow: o.arrow, startHead: o.startHead, endHead: o.endHead };
}

export function newEraseRect(box: Box, original: boolean): EraseMark {
  return { kind: 'erase', original, shape: 'rect', ...box, points: [], size: 1 };
}

export function newEraseBrush(points: Point[], original: boolean, o: ToolOptions): EraseMark {
  return { kind: 'erase', original, shape: 'brush', x: 0, y: 0, width: 0, height: 0, points, size: o.eraseSize };
}

/** One more than the highest number of the list's steps. */
export function nextStepNumber(marks: readonly PageMark[]): number {
  let highest = 0;
  for (const mark of marks) if (mark.kind === 'step') highest = Math.max(highest, mark.n);
  return highest + 1;
}

export function newStep(at: Point, marks: readonly PageMark[], o: ToolOptions): StepMark {
  return { kind: 'step', x: at.x, y: at.y, n: nextStepNumber(marks), color: o.shapeColor, face: o.stepFace, series: o.stepSeries, size: o.stepSize, arrow: false, callout: null };
}

export function newText(at: Point, o: ToolOptions): TextMark {
  return {
    kind: 'text',
    x: at.x,
    y: at.y,
    text: '',
    size: o.textSize,
    color: o.textColor,
    font: o.font,
    bold: o.bold,
    italic: o.italic,
    underline: o.underline,
    fill: o.textFill,
    shadow: o.textShadow,
    shadowX: o.shadowX,
    shadowY: o.shadowY,
  };
}

export function newWatermark(o: ToolOptions, patch: Partial<WatermarkMark> = {}): WatermarkMark {
  return {
    kind: 'watermark',
    text: o.watermarkText,
    size: o.textSize,
    font: o.font,
    color: o.watermarkColor,
    opacity: o.watermarkOpacity,
    place: o.place,
    ...patch,
  };
}

export function newCoverRect(box: Box, o: ToolOptions): CoverMark {
  return {
    kind: 'cover',
    ...box,
    mode: o.coverMode,
    amount: o.coverMode === 'blur' ? o.blurRadius : o.mosaicBlock,
    color: o.shapeColor,
    shape: 'rect',
    grain: o.mosaicBlock,
    points: [],
  };
}

export function newBrushCover(points: Point[], o: ToolOptions): CoverMark {
  return {
    kind: 'cover',
    ...brushBox(points, o.brushCoverSize),
    mode: 'mosaic',
    amount: o.brushCoverSize,
    color: '1c1c1e',
    shape: 'pen',
    grain: o.mosaicBlock,
    points,
  };
}
