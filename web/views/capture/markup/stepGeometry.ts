// The measures of a step badge: its callout box and leader, its arrow and the
// area a press on it hits. All in image pixels at a scale k (stage units at 1).

import type { Box, StepMark } from './types';
import { contrastInk, stepLabel } from './values';

export interface StepGeometry {
  diameter: number;
  radius: number;
  /** Width of the leader line. */
  leader: number;
  fontSize: number;
  glyphStroke: number;
  lineHeight: number;
  lines: string[];
  hasText: boolean;
  boxWidth: number;
  boxHeight: number;
  textLeft: number;
  textTop: number;
  lineEnd: number;
  leaderStart: number;
  leaderY: number;
  bounds: { minX: number; minY: number; maxX: number; maxY: number };
  ink: string;
}

/** Measures one line of text in the callout's font. */
export type MeasureText = (text: string, font: string) => number;

/** Half the width of a "plain" face, which shows the label in the badge's stroke glyphs. */
export function plainHalfWidth(label: string, size: number): number {
  const c = Math.max(1, [...label].length);
  const u = Math.max(1, Math.min((0.8 * size) / 7, (1.4 * size) / (5 * c + c - 1)));
  return Math.ceil((5 * c * u + (c - 1) * u) / 2);
}

/** How far right of a badge's centre its arrow's gap begins, at k image pixels per stage unit. */
export function arrowOffset(step: Pick<StepMark, 'size' | 'face' | 'n' | 'series'>, k: number): number {
  return step.face === 'plain' ? plainHalfWidth(stepLabel(step.n, step.series), step.size * k) : (step.size * k) / 2;
}

export function stepGeometry(
  step: Pick<StepMark, 'size' | 'face' | 'callout' | 'color' | 'n' | 'series'>,
  k: number,
  family: string,
  measure: MeasureText,
): StepGeometry {
  const diameter = Math.max(1, Math.round(step.size * k));
  const radius = Math.floor(diameter / 2);
  const leader = Math.max(2, Math.round(0.11 * diameter));
  const fontSize = Math.max(8, Math.round(0.58 * diameter));
  const font = `700 ${fontSize}px ${family}`;
  const lines = (step.callout ?? '').split(/\r?\n/);
  const widest = Math.max(fontSize, ...lines.map((line) => measure(line, font)));
  const glyphStroke = Math.max(1, Math.round(0.14 * fontSize));
  const pad = glyphStroke;
  const lineHeight = Math.max(fontSize, Math.round(1.28 * fontSize));
  const hasText = step.callout !== null && step.callout.trim() !== '';
  const s0 = step.face === 'plain' ? Math.round(plainHalfWidth(stepLabel(step.n, step.series), step.size) * k) : radius;
  const v = radius - leader + Math.floor(leader / 2);
  const round = step.face !== 'plain' && step.face !== 'square';
  const leaderStart = round && radius * radius - v * v > 0 ? Math.round(Math.sqrt(radius * radius - v * v)) : s0;
  const boxWidth = Math.ceil(widest + 2 * pad);
  const boxHeight = lineHeight * lines.length + 2 * pad;
  const textLeft = s0 + fontSize - pad;
  const textTop = radius - leader - boxHeight;
  const lineEnd = Math.max(textLeft + boxWidth, leaderStart + fontSize);
  return {
    diameter,
    radius,
    leader,
    fontSize,
    glyphStroke,
    lineHeight,
    lines,
    hasText,
    boxWidth,
    boxHeight,
    textLeft,
    textTop,
    lineEnd,
    leaderStart,
    leaderY: radius - leader / 2,
    bounds: { minX: Math.min(0, leaderStart - leader), minY: textTop - glyphStroke, maxX: lineEnd + leader, maxY: radius + 1 },
    ink: contrastInk(step.color),
  };
}

export interface StepArrow {
  length: number;
  gap: number;
  head: number;
  shaft: number;
  half: number;
  spread: number;
}

export function stepArrow(size: number): StepArrow {
  const length = Math.max(6, Math.round(1.15 * size));
  const head = Math.max(3, Math.round(0.42 * length));
  return {
    length,
    gap: Math.max(2, Math.round(0.22 * size)),
    head,
    shaft: Math.max(2, length - head),
    half: Math.max(1, Math.round(0.08 * length)),
    spread: Math.max(2, Math.round(0.28 * length)),
  };
}

/** The boxes a press on a step hits: its badge area and, when not too large, its callout's text box. */
export function stepHitBoxes(step: StepMark, geometry: StepGeometry | null): Box[] {
  const arrow = step.arrow ? stepArrow(step.size) : null;
  const reach = arrow ? arrow.gap + arrow.length : 0;
  const boxes: Box[] = [
    {
      x: step.x - step.size / 2 - 22,
      y: step.y - step.size / 2 - 12,
      width: step.size + 22 + reach + 12,
      height: step.size + 24,
    },
  ];
  if (step.callout !== null && geometry) {
    const { bounds } = geometry;
    if (bounds.maxX - bounds.minX <= 800 && bounds.maxY - bounds.minY <= 400) {
      boxes.push({ x: step.x + geometry.textLeft, y: step.y + geometry.textTop, width: geometry.boxWidth, height: geometry.boxHeight });
    }
  }
  return boxes;
}
