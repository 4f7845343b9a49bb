// The finished recording's toolbar: play or pause, the time field, the format
// menu, close, save, copy, move and retake.

import { useEffect, useRef, type MouseEvent, type PointerEvent, type ReactElement } from 'react';
import type { RecordingFormat, RecordingMenu, RecordingState } from '../modes/recording';
import { captureText } from '../texts';
import { Gap, ToolButton } from '../Toolbar';
import { timeText } from './recordingGeometry';
import { RecButton } from './RecordToolbar';

export const formats: readonly { format: RecordingFormat; label: string; note: string }[] = [
  { format: 'mp4', label: 'MP4', note: 'rec.format.mp4.note' },
  { format: 'gif', label: 'GIF', note: 'rec.format.gif.note' },
  { format: 'webm', label: 'WebM', note: 'rec.format.webm.note' },
];

export interface DoneToolbarProps {
  at: { x: number; y: number };
  state: RecordingState;
  formatMenuUp: boolean;
  onPlay(): void;
  onEditTime(): void;
  onEditText(text: string | null): void;
  onCommitTime(text: string): void;
  onMenu(menu: RecordingMenu): void;
  onFormat(format: RecordingFormat): void;
  onClose(): void;
  onSave(): void;
  onCopy(): void;
  onMoveStart(event: PointerEvent): void;
  onRetake(): void;
  onCancelExport(): void;
}

/** While a save or copy runs: how far it got, and a button that stops it. */
function ExportProgress({ state, onCancel }: { state: RecordingState; onCancel(): void }): ReactElement {
  const done = state.exportProgress?.done ?? 0;
  const percent = Math.round(done * 100);
  return (
    <span className="rec-export">
      <span className="rec-export-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <span style={{ width: `${percent}%` }} />
      </span>
      <span className="rec-export-figure">{percent}%</span>
      <ToolButton icon="close" className="rec-export-cancel" label={captureText('tool.cancel')} onClick={onCancel} />
    </span>
  );
}

function TimeField({ props }: { props: DoneToolbarProps }): ReactElement {
  const input = useRef<HTMLInputElement>(null);
  const editing = props.state.editText !== null;
  useEffect(() => {
    const field = input.current;
    if (!editing || !field) return;
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  }, [editing]);
  if (!editing) {
    return (
      <button type="button" className="rec-time" title={captureText('rec.time.edit')} onClick={props.onEditTime}>
        {timeText(props.state.position)}
      </button>
    );
  }
  return (
    <input
      ref={input}
      className="rec-time-input"
      aria-label={captureText('rec.time')}
      value={props.state.editText ?? ''}
      onChange={(event) => props.onEditText(event.target.value)}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') props.onCommitTime(event.currentTarget.value);
        else if (event.key === 'Escape') props.onEditText(null);
      }}
      onBlur={() => props.onEditText(null)}
    />
  );
}

function FormatMenu({ props }: { props: DoneToolbarProps }): ReactElement {
  const open = props.state.menu === 'format';
  const current = formats.find((entry) => entry.format === props.state.format) ?? formats[0]!;
  return (
    <span className="combo rec-format">
      <button
        type="button"
        className="combo-trigger rec-format-trigger"
        aria-label={captureText('rec.format')}
        title={captureText('rec.format')}
        aria-expanded={open}
        aria-haspopup="menu"
        onClick={() => props.onMenu(open ? null : 'format')}
      >
        {current.label}
      </button>
      {open ? (
        <div className={`combo-menu rec-menu rec-format-menu${props.formatMenuUp ? ' up' : ''}`} role="menu">
          {formats.map((entry) => (
            <button
              key={entry.format}
              type="button"
              role="menuitemradio"
              aria-checked={entry.format === props.state.format}
              onClick={() => props.onFormat(entry.format)}
            >
              <span className="check">{entry.format === props.state.format ? '✓' : ''}</span>
              <span>
                <span className="name">{entry.label}</span>
                <span className="hint">{captureText(entry.note)}</span>
              </span>
            </button>
          ))}
        </div>
      ) : null}
    </span>
  );
}

export function DoneToolbar(props: DoneToolbarProps): ReactElement {
  const { state } = props;
  const stop = (event: MouseEvent | PointerEvent): void => event.stopPropagation();
  return (
    <div className="toolbar rec-toolbar rec-done" style={{ left: props.at.x, top: props.at.y }} onMouseDown={stop} onPointerDown={stop}>
      <RecButton
        icon={state.playing ? 'pause' : 'play'}
        label={captureText(state.playing ? 'rec.pause' : 'rec.play')}
        onClick={props.onPlay}
      />
      <TimeField props={props} />
      <FormatMenu props={props} />
      <Gap />
      <ToolButton icon="close" label={captureText('tool.close')} title={captureText('tool.close.esc')} onClick={props.onClose} />
      <ToolButton icon="save" label={captureText('tool.save')} disabled={state.exporting} onClick={props.onSave} />
      <ToolButton icon="copy" label={captureText('tool.copy')} disabled={state.exporting} onClick={props.onCopy} />
      <RecButton icon="move" className="rec-move" label={captureText('rec.move')} onPointerDown={props.onMoveStart} />
      <RecButton icon="retake" label={captureText('rec.retake')} onClick={props.onRetake} />
      {state.exporting ? <ExportProgress state={state} onCancel={props.onCancelExport} /> : null}
    </div>
  );
}
