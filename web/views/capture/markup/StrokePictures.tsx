// Pen strokes and lines as SVG pictures over the whole stage.

import type { ReactElement } from 'react';
import { highlighterWidth } from './copySizes';
import { lineGeometry, svgPath } from './lineGeometry';
import { stageDash } from './palettes';
import type { LineMark, PenMark, Point } from './types';

export interface StrokeStyle {
  color: string;
  width: number;
  opacity?: number;
  multiply?: boolean;
  dash?: number[];
}

/** `scale`: image pixels per stage unit, which sizes a highlighter's band as the copy has it. */
export function penStrokeStyle(mark: Pick<PenMark, 'color' | 'stroke' | 'highlight' | 'blend' | 'line'>, scale: number): StrokeStyle {
  if (mark.highlight) {
    return {
      color: `#${mark.color}`,
      width: highlighterWidth(mark.stroke, scale),
      ...(mark.blend === 'translucent' ? { opacity: 0.38 } : {}),
      multiply: mark.blend === 'multiply',
    };
  }
  return { color: `#${mark.color}`, width: mark.stroke, dash: stageDash(mark.line, mark.stroke) };
}

export function PenStroke({ points, style, z }: { points: readonly Point[]; style: StrokeStyle; z: number }): ReactElement {
  return (
    <svg className="pen-stroke" style={{ zIndex: z, ...(style.multiply ? { mixBlendMode: 'multiply' } : {}) }} aria-hidden="true">
      <path
        d={svgPath(points)}
        fill="none"
        stroke={style.color}
        strokeWidth={style.width}
        strokeLinecap="round"
        strokeLinejoin="round"
        strokeOpacity={style.opacity}
        strokeDasharray={style.dash && style.dash.length > 0 ? style.dash.join(' ') : undefined}
      />
    </svg>
  );
}

export function LinePicture({ mark, z }: { mark: Pick<LineMark, 'mode' | 'points' | 'stroke' | 'arrow' | 'startHead' | 'endHead' | 'color' | 'line'>; z: number }): ReactElement {
  const geometry = lineGeometry(mark);
  const color = `#${mark.color}`;
  const dash = stageDash(mark.line, mark.stroke);
  return (
    <svg className="pen-stroke" style={{ zIndex: z }} aria-hidden="true">
      <path
        d={svgPath(geometry.path)}
        fill="none"
        stroke={color}
        strokeWidth={mark.stroke}
        strokeLinecap="round"
        strokeLinejoin="round"
        strokeDasharray={dash.length > 0 ? dash.join(' ') : undefined}
      />
      {geometry.heads.map((piece, index) => {
        if (piece.kind === 'disk') return <circle key={index} cx={piece.center.x} cy={piece.center.y} r={piece.radius} fill={color} />;
        const points = piece.points.map((p) => `${p.x},${p.y}`).join(' ');
        if (piece.kind === 'polygon') return <polygon key={index} points={points} fill={color} />;
        return (
          <polyline key={index} points={points} fill="none" stroke={color} strokeWidth={piece.width} strokeLinecap="round" strokeLinejoin="round" />
        );
      })}
    </svg>
  );
}
