// A shape on the stage: its outline and fill as an SVG picture stretched over
// its box, turned about its centre, with grips, spin handles and corner-radius
// handles while it is the selected shape of the current tool.

import type { CSSProperties, MouseEvent, ReactElement } from 'react';
import { captureText } from '../texts';
import { radiusHandleInset, type HandleName } from './handles';
import { stageDash } from './palettes';
import type { ShapeMark } from './types';

export interface ShapeWidgetProps {
  mark: ShapeMark;
  z: number;
  interactive: boolean;
  active: boolean;
  onHandle?(handle: HandleName, event: MouseEvent): void;
}

const grips: readonly { name: HandleName; left: string; top: string; edge: boolean }[] = [
  { name: 'nw', left: '0%', top: '0%', edge: false },
  { name: 'n', left: '50%', top: '0%', edge: true },
  { name: 'ne', left: '100%', top: '0%', edge: false },
  { name: 'e', left: '100%', top: '50%', edge: true },
  { name: 'se', left: '100%', top: '100%', edge: false },
  { name: 's', left: '50%', top: '100%', edge: true },
  { name: 'sw', left: '0%', top: '100%', edge: false },
  { name: 'w', left: '0%', top: '50%', edge: true },
];

const spins: readonly { name: HandleName; style: CSSProperties }[] = [
  { name: 'rnw', style: { left: -14, top: -14 } },
  { name: 'rne', style: { left: 'calc(100% + 14px)', top: -14 } },
  { name: 'rse', style: { left: 'calc(100% + 14px)', top: 'calc(100% + 14px)' } },
  { name: 'rsw', style: { left: -14, top: 'calc(100% + 14px)' } },
];

/** The outline form of a shape at an inset, as an SVG element description. */
export function outlineForm(mark: Pick<ShapeMark, 'shape' | 'width' | 'height' | 'radius'>, inset: number): { tag: 'rect' | 'circle' | 'ellipse'; attrs: Record<string, number> } {
  const w = mark.width;
  const h = mark.height;
  if (mark.shape === 'circle') {
    return { tag: 'circle', attrs: { cx: w / 2, cy: h / 2, r: Math.max(0.01, Math.min(w, h) / 2 - inset) } };
  }
  if (mark.shape === 'ellipse') {
    return { tag: 'ellipse', attrs: { cx: w / 2, cy: h / 2, rx: Math.max(0.01, w / 2 - inset), ry: Math.max(0.01, h / 2 - inset) } };
  }
  const r = Math.min(Math.max(0, mark.radius), Math.min(w, h) / 2);
  const corner = Math.max(0, r - inset);
  return {
    tag: 'rect',
    attrs: { x: inset, y: inset, width: Math.max(0.01, w - 2 * inset), height: Math.max(0.01, h - 2 * inset), rx: corner, ry: corner },
  };
}

function Form({ form, style }: { form: ReturnType<typeof outlineForm>; style: Record<string, unknown> }): ReactElement {
  const Tag = form.tag;
  return <Tag {...form.attrs} {...style} />;
}

export function ShapePicture({ mark }: { mark: ShapeMark }): ReactElement {
  const color = `#${mark.color}`;
  const d = mark.stroke;
  const s = Math.min(d, Math.min(mark.width, mark.height));
  const filled = mark.fill !== 'none' || mark.marker;
  const fillStyle: Record<string, unknown> = {
    fill: color,
    stroke: 'none',
    ...(mark.fill === 'translucent' ? { fillOpacity: 0.4 } : {}),
    ...(mark.fill === 'multiply' ? { style: { mixBlendMode: 'multiply' } } : {}),
  };
  const dash = stageDash(mark.line, d).join(' ');
  return (
    <svg className="shape" viewBox={`0 0 ${Math.max(mark.width, 0.01)} ${Math.max(mark.height, 0.01)}`} preserveAspectRatio="none" aria-hidden="true">
      {filled ? <Form form={outlineForm(mark, mark.line === 'solid' ? 0 : s)} style={fillStyle} /> : null}
      {!mark.marker && d > 0 ? (
        <Form
          form={outlineForm(mark, s / 2)}
          style={{ fill: 'none', stroke: color, strokeWidth: s, strokeLinejoin: 'round', ...(dash ? { strokeDasharray: dash } : {}) }}
        />
      ) : null}
    </svg>
  );
}

export function ShapeWidget({ mark, z, interactive, active, onHandle }: ShapeWidgetProps): ReactElement {
  const press = (handle: HandleName) => (event: MouseEvent) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    event.preventDefault();
    onHandle?.(handle, event);
  };
  const inset = radiusHandleInset(mark);
  const radiusHandles: readonly { name: HandleName; style: CSSProperties }[] = [
    { name: 'cnw', style: { left: inset.rx, top: inset.ry } },
    { name: 'cne', style: { left: mark.width - inset.rx, top: inset.ry } },
    { name: 'cse', style: { left: mark.width - inset.rx, top: mark.height - inset.ry } },
    { name: 'csw', style: { left: inset.rx, top: mark.height - inset.ry } },
  ];
  return (
    <div
      className="markup"
      data-shape={mark.shape}
      style={{
        left: mark.x,
        top: mark.y,
        width: mark.width,
        height: mark.height,
        zIndex: z,
        transform: mark.rotation ? `rotate(${mark.rotation}deg)` : undefined,
        pointerEvents: interactive ? 'auto' : 'none',
        cursor: interactive ? 'move' : undefined,
      }}
      onMouseDown={interactive ? press('move') : undefined}
    >
      <ShapePicture mark={mark} />
      {active ? (
        <>
          {grips.map((grip) => (
            <span
              key={grip.name}
              className={`grip grip-${grip.name}`}
              title={captureText(grip.edge ? 'grip.edge' : 'grip.resize')}
              style={{ left: grip.left, top: grip.top }}
              onMouseDown={press(grip.name)}
            />
          ))}
          {spins.map((spin) => (
            <span key={spin.name} className="spin" title={captureText('grip.rotate')} style={spin.style} onMouseDown={press(spin.name)} />
          ))}
          {mark.shape === 'rect'
            ? radiusHandles.map((handle) => (
                <span key={handle.name} className="grip radius" title={captureText('menu.radius')} style={handle.style} onMouseDown={press(handle.name)} />
              ))
            : null}
        </>
      ) : null}
    </div>
  );
}
