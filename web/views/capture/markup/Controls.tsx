// The controls of the option bars: the colour group with its custom colour
// wheel, the drop-down list, the range-and-number control, and the shape
// buttons.

import { useState, type CSSProperties, type KeyboardEvent, type ReactElement, type ReactNode, type WheelEvent } from 'react';
import { captureText } from '../texts';
import type { ListEntry, PaletteColor } from './palettes';
import { normalizeColor } from './values';

export function Gap(): ReactElement {
  return <span className="toolbar-gap" aria-hidden="true" />;
}

export interface ColorGroupProps {
  colors: readonly PaletteColor[];
  selected: string;
  /** The palette the wheel's colour is judged against (the shown one unless stated). */
  judgedAgainst?: readonly PaletteColor[];
  onPick(color: string): void;
}

export function ColorGroup({ colors, selected, judgedAgainst, onPick }: ColorGroupProps): ReactElement {
  return (
    <span className="group">
      {colors.map((color) => {
        const on = color.id === selected;
        const name = captureText(color.label);
        return (
          <button
            key={color.id}
            type="button"
            className={on ? 'swatch on' : 'swatch'}
            style={{ background: `#${color.id}` }}
            aria-label={name}
            title={name}
            aria-pressed={on}
            onClick={() => onPick(color.id)}
          />
        );
      })}
      <ColorWheel color={selected} palette={judgedAgainst ?? colors} title={captureText('menu.custom')} onPick={onPick} />
    </span>
  );
}

export function ColorWheel({ color, palette, title, onPick }: { color: string | null; palette: readonly PaletteColor[]; title: string; onPick(color: string): void }): ReactElement {
  const custom = color !== null && !palette.some((entry) => entry.id === color);
  return (
    <label className="wheel" title={title} style={custom ? ({ '--ink': `#${color}` } as CSSProperties) : undefined}>
      <input type="color" aria-label={title} value={custom ? `#${color}` : '#ffffff'} onChange={(event) => onPick(normalizeColor(event.target.value))} />
    </label>
  );
}

export interface ComboProps<T extends string> {
  name: string;
  label: string;
  entries: readonly ListEntry<T>[];
  value: T;
  open: boolean;
  up: boolean;
  onToggle(): void;
  onPick(value: T): void;
  /** A picture shown before the entry's label. */
  sample?(id: T): ReactNode;
  /** Entries show their sample alone (the pen kind shows the label alone). */
  labelOnly?: boolean;
  /** The trigger's tooltip, when it differs from the entry's label. */
  title?: string;
}

export function entryLabel(entry: ListEntry | undefined): string {
  if (!entry) return '';
  return entry.literal ? entry.label : captureText(entry.label);
}

export function Combo<T extends string>(props: ComboProps<T>): ReactElement {
  const current = props.entries.find((entry) => entry.id === props.value);
  const text = entryLabel(current);
  return (
    <div className="combo" data-menu={props.name}>
      <button
        type="button"
        className="combo-trigger"
        aria-label={`${props.label}, ${text}`}
        aria-expanded={props.open}
        title={props.title ?? text}
        onClick={props.onToggle}
      >
        {props.sample && !props.labelOnly ? props.sample(props.value) : <span className="combo-text">{text}</span>}
        <svg className="chevron" viewBox="0 0 10 10" aria-hidden="true">
          <path d="M2.5 4 L5 6.5 L7.5 4" />
        </svg>
      </button>
      {props.open ? (
        <div className={props.up ? 'combo-menu up' : 'combo-menu'} role="listbox" aria-label={props.label}>
          {props.entries.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="option"
              aria-selected={entry.id === props.value}
              className={entry.id === props.value ? 'on' : undefined}
              onClick={() => props.onPick(entry.id)}
            >
              {props.sample && !props.labelOnly ? props.sample(entry.id) : null}
              <span>{entryLabel(entry)}</span>
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export interface RangeProps {
  label: string;
  numberLabel: string;
  min: number;
  max: number;
  value: number;
  disabled?: boolean;
  unit?: string;
  onRange(value: number): void;
  onNumber(value: string): void;
  /** Releasing the slider or leaving the number. */
  onCommit?(): void;
  onWheel?(step: 1 | -1): void;
}

/** A typed number that may become a value as it stands: finite and already inside the range. */
function inRange(text: string, min: number, max: number): boolean {
  const value = Number(text);
  return text.trim() !== '' && Number.isFinite(value) && value >= min && value <= max;
}

export function RangeControl(props: RangeProps): ReactElement {
  // What is typed stays as typed while the field has focus ("1" on the way to "12", "-" on the way
  // to "-5"); only a number already inside the range takes effect at once. Enter, leaving the field
  // and the wheel hand the text to the control's own normaliser.
  const [typed, setTyped] = useState<string | null>(null);
  const commitTyped = (): void => {
    if (typed === null) return;
    setTyped(null);
    props.onNumber(typed);
  };
  const wheel = (event: WheelEvent): void => {
    if (!props.onWheel || props.disabled) return;
    event.preventDefault();
    setTyped(null);
    props.onWheel(event.deltaY < 0 ? 1 : -1);
  };
  const key = (event: KeyboardEvent<HTMLInputElement>): void => {
    if (event.key === 'Enter') commitTyped();
  };
  return (
    <span className="group range" title={props.label} onWheel={wheel}>
      <input
        type="range"
        aria-label={props.label}
        min={props.min}
        max={props.max}
        step={1}
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => props.onRange(Number(event.target.value))}
        onMouseUp={props.onCommit}
        onKeyUp={props.onCommit}
      />
      <span className="num">
        <input
          type="number"
          aria-label={props.numberLabel}
          min={props.min}
          max={props.max}
          step={1}
          value={typed ?? props.value}
          disabled={props.disabled}
          onChange={(event) => {
            const text = event.target.value;
            setTyped(text);
            if (inRange(text, props.min, props.max)) props.onNumber(text);
          }}
          onKeyDown={key}
          onBlur={() => {
            commitTyped();
            props.onCommit?.();
          }}
          onWheel={wheel}
        />
        <span className="unit">{props.unit ?? 'px'}</span>
      </span>
    </span>
  );
}

const shapeIcons = {
  rect: <rect x="3" y="4" width="10" height="8" rx="1" />,
  ellipse: <ellipse cx="8" cy="8" rx="5.5" ry="4" />,
  brush: <path d="M3 13 L4 10 L11 3 L13 5 L6 12 Z" />,
} as const;

export function IconButton({ icon, label, title, pressed, onClick }: { icon: 'rect' | 'ellipse' | 'brush'; label: string; title?: string; pressed: boolean; onClick(): void }): ReactElement {
  return (
    <button type="button" className={pressed ? 'icon on' : 'icon'} aria-label={label} title={title ?? label} aria-pressed={pressed} onClick={onClick}>
      <svg className="icon" viewBox="0 0 16 16" aria-hidden="true" focusable="false">
        {shapeIcons[icon]}
      </svg>
    </button>
  );
}
