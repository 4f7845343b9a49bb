// A step on the stage: its badge with the optional arrow, its callout with
// the leader and note, and the mini toolbar of the step being edited.

import { useEffect, useRef, type CSSProperties, type MouseEvent, type ReactElement } from 'react';
import { currentLanguage } from '../../../runtime/i18n';
import { captureText } from '../texts';
import { stepLabelFont } from './copySizes';
import { interfaceFamily } from './fonts';
import { measureStep } from './rasters';
import { arrowOffset, stepArrow } from './stepGeometry';
import type { StepMark } from './types';
import { contrastInk, stepLabel } from './values';

/** `scale`: image pixels per stage unit, which sizes the label as the copy has it. */
export function badgeStyle(step: Pick<StepMark, 'x' | 'y' | 'size' | 'color' | 'face' | 'n' | 'series'>, scale: number): CSSProperties {
  const color = `#${step.color}`;
  const ink = contrastInk(step.color);
  const bare = step.face === 'hollow' || step.face === 'plain';
  return {
    left: step.x,
    top: step.y,
    width: step.size,
    height: step.size,
    background: bare ? 'transparent' : color,
    color: bare ? color : ink,
    border: step.face === 'ring' ? `2px solid ${ink}` : step.face === 'hollow' ? `2px solid ${color}` : 'none',
    borderRadius: step.face === 'square' ? 4 : step.face === 'plain' ? 0 : '50%',
    fontSize: stepLabelFont(step.size, stepLabel(step.n, step.series), step.face, scale),
  };
}

function StepArrowPicture({ step }: { step: StepMark }): ReactElement {
  const a = stepArrow(step.size);
  const offset = arrowOffset(step, 1);
  return (
    <svg
      className="step-arrow"
      width={a.length}
      height={2 * a.spread}
      style={{ left: `calc(50% + ${offset + a.gap}px)`, transform: 'translateY(-50%)' }}
      aria-hidden="true"
    >
      <rect x={0} y={a.spread - a.half} width={a.shaft} height={2 * a.half} fill={`#${step.color}`} />
      <polygon points={`${a.shaft},0 ${a.length},${a.spread} ${a.shaft},${2 * a.spread}`} fill={`#${step.color}`} />
    </svg>
  );
}

export function StepBadge({ step, scale, live, z, onPress }: { step: StepMark; scale: number; live: boolean; z: number; onPress?(event: MouseEvent): void }): ReactElement {
  return (
    <span className={live ? 'step-badge live' : 'step-badge'} style={{ ...badgeStyle(step, scale), zIndex: z }} onMouseDown={live ? onPress : undefined}>
      {stepLabel(step.n, step.series)}
      {step.arrow ? <StepArrowPicture step={step} /> : null}
    </span>
  );
}

export interface StepCalloutProps {
  step: StepMark;
  index: number;
  z: number;
  editing: boolean;
  live: boolean;
  onEdit(): void;
  onType(text: string): void;
  onLeave(): void;
}

export function StepCallout({ step, index, z, editing, live, onEdit, onType, onLeave }: StepCalloutProps): ReactElement {
  const g = measureStep(step, 1);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (editing) area.current?.focus();
  }, [editing]);
  const color = `#${step.color}`;
  const outline = `${g.glyphStroke}px ${g.ink}`;
  return (
    <div className="step-callout" style={{ left: step.x, top: step.y, zIndex: z }}>
      <svg className="step-callout-line" style={{ overflow: 'visible', position: 'absolute', left: 0, top: 0 }} width={1} height={1} aria-hidden="true">
        <line x1={g.leaderStart} y1={g.leaderY} x2={g.lineEnd} y2={g.leaderY} stroke={color} strokeWidth={g.leader} />
      </svg>
      {editing || g.hasText ? (
        <div
          className="step-callout-text"
          style={{
            left: g.textLeft,
            top: g.textTop,
            width: g.boxWidth,
            minHeight: g.boxHeight,
            padding: `${g.glyphStroke}px ${g.glyphStroke}px`,
            fontSize: g.fontSize,
            fontFamily: interfaceFamily(currentLanguage()),
            color,
            WebkitTextStroke: outline,
            paintOrder: 'stroke fill',
            pointerEvents: live ? 'auto' : 'none',
          }}
          onMouseDown={(event) => {
            event.stopPropagation();
            if (!editing) onEdit();
          }}
        >
          {editing ? (
            <textarea
              ref={area}
              data-callout={index}
              rows={Math.max(1, g.lines.length)}
              value={step.callout ?? ''}
              onChange={(event) => onType(event.target.value)}
              onContextMenu={(event) => {
                event.preventDefault();
                onLeave();
              }}
            />
          ) : (
            step.callout
          )}
        </div>
      ) : null}
    </div>
  );
}

export interface StepMiniToolbarProps {
  step: StepMark;
  z: number;
  onIncrease(): void;
  onDecrease(): void;
  onDelete(): void;
  onCallout(): void;
  onArrow(): void;
}

/** Where the mini toolbar's buttons sit around the step's frame. */
export function miniToolbarLayout(size: number): { frame: number; b: number; del: number; minusTop: number } {
  const frame = size + 8;
  const b = Math.max(11, Math.round(0.42 * size) - 1);
  const del = Math.max(12, Math.round(0.42 * size));
  const minusTop = 2 * b + 2 <= frame - b - 2 ? b + 2 : Math.max(b, (frame - 2 * b) / 2);
  return { frame, b, del, minusTop };
}

export function StepMiniToolbar({ step, z, onIncrease, onDecrease, onDelete, onCallout, onArrow }: StepMiniToolbarProps): ReactElement {
  const { frame, b, del, minusTop } = miniToolbarLayout(step.size);
  const small: CSSProperties = { width: b, height: b, fontSize: 0.72 * b, left: -(b + 2) };
  const stop = (run: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    event.preventDefault();
    run();
  };
  const button = (label: string, text: string, style: CSSProperties, run: () => void, pressed?: boolean, className = 'step-mini'): ReactElement => (
    <button
      type="button"
      className={pressed ? `${className} on` : className}
      title={captureText(label)}
      aria-label={captureText(label)}
      aria-pressed={pressed}
      style={style}
      onMouseDown={stop(run)}
    >
      {text}
    </button>
  );
  return (
    <div className="step-frame" style={{ left: step.x, top: step.y, width: frame, height: frame, zIndex: z }}>
      {button('step.increase', '+', { ...small, top: 0 }, onIncrease)}
      {button('step.decrease', '−', { ...small, top: minusTop }, onDecrease)}
      {button('step.text', 'A', { ...small, top: frame - b }, onCallout, step.callout !== null)}
      {button('step.delete', '×', { width: del, height: del, fontSize: Math.max(9, 0.72 * del), left: frame + 2 - del / 2, top: -del / 2 - 2 }, onDelete, undefined, 'step-delete')}
      {button('step.arrow', '→', { ...small, left: frame + 2, top: frame - b }, onArrow, step.arrow)}
    </div>
  );
}
