// The page's marks and the markup tools' options. Marks are plain objects in
// stage units that are replaced, never changed in place, so every list kept in
// the undo history stays as it was.

import type {
  Blend,
  CoverMode,
  CoverShape,
  EraseShape,
  FillStyle,
  HeadKind,
  LineMode,
  LineStyle,
  ShapeKind,
  StepFace,
  StepSeries,
} from '../../../runtime/contract.gen';
import type { Point } from '../geometry';

export type { Point };
/** The words of the marks' styles, as the host declares them (the records carry them as they are). */
export type { Blend, CoverMode, CoverShape, EraseShape, FillStyle, HeadKind, LineMode, LineStyle, ShapeKind, StepFace, StepSeries };

export type PenKind = 'pen' | 'highlight' | 'box';
export type TextKind = 'text' | 'watermark';
export type FontId = 'sans' | 'serif' | 'mono' | 'song' | 'kai';
export type Place = 'tile' | 'nw' | 'sw' | 'ne' | 'se' | 'n' | 's' | 'c';

export interface ShapeMark {
  kind: 'shape';
  marker: boolean;
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
  stroke: number;
  shape: ShapeKind;
  line: LineStyle;
  radius: number;
  fill: FillStyle | Blend;
  rotation: number;
}

export interface PenMark {
  kind: 'pen';
  points: Point[];
  color: string;
  stroke: number;
  highlight: boolean;
  line: LineStyle;
  blend: Blend;
}

export interface LineMark {
  kind: 'line';
  mode: LineMode;
  points: Point[];
  color: string;
  stroke: number;
  line: LineStyle;
  arrow: boolean;
  startHead: HeadKind;
  endHead: HeadKind;
}

export interface EraseMark {
  kind: 'erase';
  original: boolean;
  shape: EraseShape;
  x: number;
  y: number;
  width: number;
  height: number;
  points: Point[];
  size: number;
}

export interface StepMark {
  kind: 'step';
  x: number;
  y: number;
  n: number;
  color: string;
  face: StepFace;
  series: StepSeries;
  size: number;
  arrow: boolean;
  callout: string | null;
}

export interface TextMark {
  kind: 'text';
  x: number;
  y: number;
  text: string;
  size: number;
  color: string;
  font: FontId;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  fill: string | null;
  shadow: boolean;
  shadowX: number;
  shadowY: number;
}

export interface WatermarkMark {
  kind: 'watermark';
  text: string;
  size: number;
  font: FontId;
  color: string;
  opacity: number;
  place: Place;
}

export interface CoverMark {
  kind: 'cover';
  x: number;
  y: number;
  width: number;
  height: number;
  mode: CoverMode;
  amount: number;
  color: string;
  shape: CoverShape;
  grain: number;
  points: Point[];
}

export type PageMark = ShapeMark | PenMark | LineMark | EraseMark | StepMark | TextMark | WatermarkMark | CoverMark;
export type MarkKind = PageMark['kind'];

/** The markup tools of the toolbar ("rect" is the shape tool and "arrow" the line tool), as the mode store names them. */
export type { MarkupTool } from '../modes/markup';

/** What every new mark starts from; the option bars change these. */
export interface ToolOptions {
  shapeColor: string;
  stroke: number;
  shapeKind: 'rect' | 'ellipse';
  shapeLine: LineStyle;
  radius: number;
  shapeFill: FillStyle;
  penKind: PenKind;
  penColor: string;
  highlightColor: string;
  penLine: LineStyle;
  blend: Blend;
  eraseShape: EraseShape;
  eraseSize: number;
  eraseOriginal: boolean;
  lineMode: LineMode;
  lineStyle: LineStyle;
  arrow: boolean;
  startHead: HeadKind;
  endHead: HeadKind;
  coverMode: CoverMode;
  coverShape: CoverShape;
  mosaicBlock: number;
  blurRadius: number;
  brushCoverSize: number;
  stepFace: StepFace;
  stepSeries: StepSeries;
  stepSize: number;
  textKind: TextKind;
  textSize: number;
  font: FontId;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  textFill: string | null;
  textShadow: boolean;
  shadowX: number;
  shadowY: number;
  textColor: string;
  watermarkColor: string;
  watermarkText: string;
  watermarkOpacity: number;
  place: Place;
}

export const defaultToolOptions: Readonly<ToolOptions> = {
  shapeColor: 'e15a4a',
  stroke: 2,
  shapeKind: 'rect',
  shapeLine: 'solid',
  radius: 0,
  shapeFill: 'none',
  penKind: 'pen',
  penColor: 'e15a4a',
  highlightColor: 'ffe14a',
  penLine: 'solid',
  blend: 'translucent',
  eraseShape: 'rect',
  eraseSize: 16,
  eraseOriginal: false,
  lineMode: 'line',
  lineStyle: 'solid',
  arrow: true,
  startHead: 'none',
  endHead: 'triangle',
  coverMode: 'mosaic',
  coverShape: 'rect',
  mosaicBlock: 12,
  blurRadius: 8,
  brushCoverSize: 16,
  stepFace: 'fill',
  stepSeries: 'decimal',
  stepSize: 28,
  textKind: 'text',
  textSize: 18,
  font: 'sans',
  bold: false,
  italic: false,
  underline: false,
  textFill: null,
  textShadow: false,
  shadowX: 2,
  shadowY: 2,
  textColor: 'e15a4a',
  watermarkColor: '1c1c1e',
  watermarkText: '',
  watermarkOpacity: 40,
  place: 'tile',
};

/** A box in stage units. */
export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}
