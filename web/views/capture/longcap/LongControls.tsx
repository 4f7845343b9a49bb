// The long-capture controls beside the selection: the toolbar (direction,
// automatic scrolling, edit, text, pin, save, cancel, copy), the live preview
// of the stitched picture, the size badge and the notice chip.

import { useState, type MouseEvent, type ReactElement, type ReactNode } from 'react';
import { decodeMessage } from '../../../runtime/i18n';
import { captureText } from '../texts';
import {
  longNoticeKey,
  placeLongBadge,
  placeLongPreview,
  type Box,
  type LongDirection,
  type Size,
} from './longGeometry';
import './longTexts';
import './long.css';
import type { LongCaptureView } from './useLongCapture';

export interface LongControlsProps {
  long: LongCaptureView;
  toolbarAt: { x: number; y: number };
  selection: Box;
  screen: Size;
  /** The overlay shows in screen grabs: nothing may be drawn over the selection. */
  captured: boolean;
  /** The toolbar is docked to the screen's edge: it gets a collapse button. */
  docked: boolean;
  /**
   * The rows of controls the view placed (toolbar, notes, key hints): the size badge keeps clear of them,
   * as it does of the live preview.
   */
  rows: readonly Box[];
  /** Where the notice chip goes: the notes row of the view's layout. */
  noticeAt: { x: number; y: number } | null;
  onCollapse(): void;
  onEdit(): void;
  onRecognize(): void;
  onPin(): void;
  onSave(): void;
  onCancel(): void;
  onCopy(): void;
  onError(failure: unknown): void;
}

const icons: Readonly<Record<string, ReactNode>> = {
  auto: (
    <g transform="scale(1.04 0.96)">
      <rect x="4.5" y="1.5" width="7" height="13" rx="3.5" />
      <path d="M8 4 V6 M6.5 9 L8 10.5 L9.5 9" />
    </g>
  ),
  edit: <path d="M3 5 V13 H11 M6 10 L7 7 L12.5 1.5 L14.5 3.5 L9 9 Z" />,
  recognize: <path d="M3 5 V3 H5 M11 3 H13 V5 M13 11 V13 H11 M5 13 H3 V11 M5.5 6 H10.5 M8 6 V10.5" />,
  pin: <path d="M6 2.5 H10 L9.5 6.5 L12 9 H4 L6.5 6.5 Z M8 9 V13.5" />,
  save: <path d="M3 3 H11 L13 5 V13 H3 Z M5.5 3 V6 H10 V3 M5.5 13 V9.5 H10.5 V13" />,
  close: <path d="M4 4 L12 12 M12 4 L4 12" />,
  copy: <path d="M5.5 5.5 H12.5 V12.5 H5.5 Z M3.5 10.5 V3.5 H10.5" />,
  collapse: <path d="M10.5 3.5 L6 8 L10.5 12.5" />,
  arrow: <path d="M5 6.5 L8 9.5 L11 6.5" />,
};

function Icon({ name }: { name: string }): ReactElement {
  return (
    <svg viewBox="0 0 16 16" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {icons[name]}
    </svg>
  );
}

interface ButtonProps {
  icon: string;
  className?: string;
  label: string;
  title?: string;
  disabled?: boolean;
  pressed?: boolean;
  autoToggle?: boolean;
  onClick(): void;
}

function LongButton({ icon, className, label, title, disabled, pressed, autoToggle, onClick }: ButtonProps): ReactElement {
  const classes = [className, pressed ? 'on' : null].filter(Boolean).join(' ');
  return (
    <button
      type="button"
      className={classes || undefined}
      aria-label={label}
      title={title ?? label}
      aria-pressed={pressed}
      disabled={disabled}
      data-long-auto-toggle={autoToggle ? '' : undefined}
      onClick={onClick}
    >
      <Icon name={icon} />
    </button>
  );
}

const directions: readonly LongDirection[] = ['horizontal', 'vertical'];

function DirectionMenu({ long, opensUp }: { long: LongCaptureView; opensUp: boolean }): ReactElement {
  const [open, setOpen] = useState(false);
  return (
    <span className="long-direction">
      <button
        type="button"
        className="combo-trigger"
        aria-label={captureText('tool.direction')}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={long.has}
        onClick={() => setOpen(!open)}
      >
        <span>{captureText(`tool.direction.${long.direction}`)}</span>
        <Icon name="arrow" />
      </button>
      {open ? (
        <ul className={`combo-menu${opensUp ? ' up' : ''}`} role="listbox">
          {directions.map((d) => (
            <li key={d} role="option" aria-selected={d === long.direction}>
              <button
                type="button"
                onClick={() => {
                  long.setDirection(d);
                  setOpen(false);
                }}
              >
                {captureText(`tool.direction.${d}`)}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </span>
  );
}

/** The notice as the page shows it: a known host sentence in the page's language, else as it came. */
export function longNoticeText(notice: string): { text: string; detail: string } {
  const decoded = decodeMessage(notice);
  if (decoded) return decoded;
  const key = longNoticeKey(notice);
  return { text: key ? captureText(key) : notice, detail: '' };
}

export function LongControls(props: LongControlsProps): ReactElement {
  const { long, selection, screen, captured } = props;
  const stop = (event: MouseEvent): void => event.stopPropagation();
  const preview = long.png ? placeLongPreview(selection, screen, long.size, long.direction, captured) : null;
  const badgeText = `${long.size.width} × ${long.size.height}`;
  const badge = long.has ? placeLongBadge(selection, screen, badgeText, captured, props.rows, preview) : null;
  // While the stitched picture is copied the notes row says so in place of the last notice.
  const notice = long.copying
    ? { text: captureText('long.copying'), detail: '' }
    : long.notice
      ? longNoticeText(long.notice)
      : null;
  const { width: pw, height: ph } = long.size;
  const marker =
    pw > 0 && ph > 0
      ? long.direction === 'vertical'
        ? { left: 0, top: (long.view.y / ph) * 100, width: 100, height: (long.view.height / ph) * 100 }
        : { left: (long.view.x / pw) * 100, top: 0, width: (long.view.width / pw) * 100, height: 100 }
      : { left: 0, top: 0, width: 0, height: 0 };
  const toolbarBottom = props.toolbarAt.y + 38;
  return (
    <>
      <div
        className="toolbar long-toolbar"
        style={{ left: props.toolbarAt.x, top: props.toolbarAt.y }}
        onMouseDown={stop}
        onPointerDown={stop}
      >
        <DirectionMenu long={long} opensUp={captured && toolbarBottom <= selection.y} />
        <span className="toolbar-gap" aria-hidden="true" />
        <LongButton
          icon="auto"
          label={captureText('tool.auto')}
          title={captureText(long.auto ? 'tool.auto.pause' : 'tool.auto')}
          pressed={long.auto}
          disabled={long.stopped && !long.auto}
          autoToggle
          onClick={() => long.setAuto(!long.auto).catch(props.onError)}
        />
        <span className="toolbar-gap" aria-hidden="true" />
        <LongButton icon="edit" label={captureText('tool.edit')} disabled={!long.has} onClick={props.onEdit} />
        <LongButton
          icon="recognize"
          label={captureText('tool.recognize')}
          title={captureText('tool.recognize.precise')}
          disabled={!long.has}
          onClick={props.onRecognize}
        />
        <LongButton icon="pin" label={captureText('tool.pin')} disabled={!long.has} onClick={props.onPin} />
        <LongButton icon="save" label={captureText('tool.save')} disabled={!long.has} onClick={props.onSave} />
        <span className="toolbar-gap" aria-hidden="true" />
        <LongButton icon="close" label={captureText('tool.cancel')} title={captureText('tool.cancel.esc')} onClick={props.onCancel} />
        <LongButton
          icon="copy"
          label={captureText('tool.copy')}
          title={captureText('tool.copy.enter')}
          disabled={!long.has}
          onClick={props.onCopy}
        />
        {props.docked ? (
          <LongButton icon="collapse" className="collapse-tool" label={captureText('chrome.collapse')} onClick={props.onCollapse} />
        ) : null}
      </div>
      {preview ? (
        <div className="long-preview" style={{ left: preview.x, top: preview.y, width: preview.width, height: preview.height }}>
          <img className="long-preview-shot" src={`data:image/png;base64,${long.png}`} alt="" draggable={false} />
          <div
            className="long-preview-view"
            style={{ left: `${marker.left}%`, top: `${marker.top}%`, width: `${marker.width}%`, height: `${marker.height}%` }}
          />
        </div>
      ) : null}
      {badge ? (
        <div className="size" style={{ left: badge.x, top: badge.y, width: badge.width, height: badge.height }}>
          {badgeText}
        </div>
      ) : null}
      {notice && props.noticeAt ? (
        <div className="hint-chip long-note" role="status" style={{ left: props.noticeAt.x, top: props.noticeAt.y }} onMouseDown={stop}>
          <span>{notice.text}</span>
          {notice.detail ? <span className="long-note-detail">{notice.detail}</span> : null}
        </div>
      ) : null}
    </>
  );
}
