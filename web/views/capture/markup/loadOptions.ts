// The tool options a selected mark brings back, so the option bar shows the
// mark's own style and the next mark looks like it.

import type { PageMark, ToolOptions } from './types';
import { normalizeMosaic } from './values';

export function optionsFromMark(mark: PageMark, o: ToolOptions): ToolOptions {
  switch (mark.kind) {
    case 'step':
      return { ...o, shapeColor: mark.color };
    case 'text':
      return {
        ...o,
        textKind: 'text',
        shapeColor: mark.color,
        textColor: mark.color,
        textSize: mark.size,
        font: mark.font,
        bold: mark.bold,
        italic: mark.italic,
        underline: mark.underline,
        textFill: mark.fill,
        textShadow: mark.shadow,
        shadowX: mark.shadowX,
        shadowY: mark.shadowY,
      };
    case 'watermark':
      return {
        ...o,
        textKind: 'watermark',
        textSize: mark.size,
        font: mark.font,
        watermarkColor: mark.color,
        watermarkText: mark.text,
        watermarkOpacity: mark.opacity,
        place: mark.place,
      };
    case 'cover':
      if (mark.shape === 'pen') return { ...o, coverShape: 'pen', brushCoverSize: mark.amount, mosaicBlock: normalizeMosaic(mark.grain) };
      return {
        ...o,
        coverShape: mark.shape,
        coverMode: mark.mode,
        ...(mark.mode === 'blur' ? { blurRadius: mark.amount } : mark.mode === 'mosaic' ? { mosaicBlock: mark.amount } : {}),
        shapeColor: mark.color,
      };
    case 'erase':
      return o;
    case 'line':
      return {
        ...o,
        stroke: mark.stroke,
        lineMode: mark.mode,
        lineStyle: mark.line,
        arrow: mark.arrow,
        startHead: mark.startHead,
        endHead: mark.endHead,
        penColor: mark.color,
      };
    case 'pen':
      return {
        ...o,
        stroke: mark.stroke,
        penKind: mark.highlight ? 'highlight' : 'pen',
        ...(mark.highlight ? { highlightColor: mark.color } : { penColor: mark.color }),
        penLine: mark.line,
        blend: mark.blend,
      };
    case 'shape':
      if (mark.marker) {
        return { ...o, stroke: mark.stroke, penKind: 'box', highlightColor: mark.color, blend: mark.fill === 'multiply' ? 'multiply' : 'translucent', radius: mark.radius };
      }
      return {
        ...o,
        stroke: mark.stroke,
        shapeColor: mark.color,
        shapeKind: mark.shape === 'rect' ? 'rect' : 'ellipse',
        shapeLine: mark.line,
        radius: mark.radius,
        shapeFill: mark.fill === 'translucent' || mark.fill === 'multiply' || mark.fill === 'solid' ? mark.fill : 'none',
      };
  }
}
