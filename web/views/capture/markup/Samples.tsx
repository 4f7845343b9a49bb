// The small pictures of the drop-down pickers: line styles, fills and arrow heads.

import type { ReactElement } from 'react';
import { lineGeometry, svgPath } from './lineGeometry';
import { sampleDashes } from './palettes';
import type { HeadKind, LineStyle } from './types';

export function LineSample({ line, width = 28 }: { line: LineStyle; width?: number }): ReactElement {
  return (
    <svg className="line-sample" width={width} height={10} viewBox="0 0 36 10" preserveAspectRatio="none" aria-hidden="true">
      <line x1={2} y1={5} x2={34} y2={5} stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeDasharray={sampleDashes[line] || undefined} />
    </svg>
  );
}

export function FillChip({ fill, color }: { fill: string; color: string }): ReactElement {
  const filled = fill !== 'none';
  return (
    <span
      className="fill-chip"
      style={{
        background: filled ? `#${color}` : 'transparent',
        opacity: 1,
        ...(fill === 'translucent' ? { background: `#${color}73` } : {}),
        ...(fill === 'multiply' ? { mixBlendMode: 'multiply' } : {}),
      }}
      aria-hidden="true"
    />
  );
}

/** A 26 x 12 line carrying the head at its end, drawn with the line geometry (toward the left for the start picker). */
export function HeadSample({ head, start, width = 26 }: { head: HeadKind; start: boolean; width?: number }): ReactElement {
  const points = start ? [{ x: 24, y: 6 }, { x: 2, y: 6 }] : [{ x: 2, y: 6 }, { x: 24, y: 6 }];
  const geometry = lineGeometry({ mode: 'line', points, stroke: 1.5, arrow: true, startHead: 'none', endHead: head });
  return (
    <svg className="head-sample" width={width} height={12} viewBox="0 0 26 12" aria-hidden="true">
      <path d={svgPath(geometry.path)} fill="none" stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" />
      {geometry.heads.map((piece, i) => {
        if (piece.kind === 'disk') return <circle key={i} cx={piece.center.x} cy={piece.center.y} r={piece.radius} fill="currentColor" />;
        const list = piece.points.map((p) => `${p.x},${p.y}`).join(' ');
        return piece.kind === 'polygon' ? (
          <polygon key={i} points={list} fill="currentColor" />
        ) : (
          <polyline key={i} points={list} fill="none" stroke="currentColor" strokeWidth={piece.width} strokeLinecap="round" strokeLinejoin="round" />
        );
      })}
    </svg>
  );
}
