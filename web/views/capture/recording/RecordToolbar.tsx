// The recording toolbar before and while recording: frame rate, record or
// stop, pause, the audio choices, the mark-up tools, move, close and retake.

import type { MouseEvent, PointerEvent, ReactElement } from 'react';
import type { MarkupTool } from '../modes/markup';
import type { RecordingMenu, RecordingState } from '../modes/recording';
import { captureText } from '../texts';
import { Gap, markupTools, ToolButton } from '../Toolbar';
import { RecordIcon, type RecordIconName } from './RecordIcons';

export const frameRates = ['5', '16', '24', '30', '60'] as const;

export interface RecordToolbarProps {
  at: { x: number; y: number };
  state: RecordingState;
  tool: MarkupTool | null;
  canUndo: boolean;
  docked: boolean;
  /** Which menus open upwards, the toolbar sitting low. */
  menuUp: { fps: boolean; audio: boolean };
  onMenu(menu: RecordingMenu): void;
  onFps(fps: string): void;
  onAudio(choice: { systemAudio?: boolean; micWanted?: boolean }): void;
  onRecord(): void;
  onStop(): void;
  onPause(): void;
  onTool(tool: MarkupTool): void;
  onUndo(): void;
  onMoveStart(event: PointerEvent): void;
  onClose(): void;
  onRetake(): void;
  onCollapse(): void;
}

export function RecButton(props: {
  icon: RecordIconName;
  label: string;
  title?: string;
  className?: string;
  pressed?: boolean;
  expanded?: boolean;
  disabled?: boolean;
  onClick?(): void;
  onPointerDown?(event: PointerEvent): void;
}): ReactElement {
  const classes = [props.className, props.pressed ? 'on' : ''].filter(Boolean).join(' ');
  return (
    <button
      type="button"
      className={classes || undefined}
      aria-label={props.label}
      title={props.title ?? props.label}
      aria-pressed={props.pressed}
      aria-expanded={props.expanded}
      disabled={props.disabled}
      onClick={props.onClick}
      onPointerDown={props.onPointerDown}
    >
      <RecordIcon name={props.icon} />
    </button>
  );
}

function FpsMenu({ props }: { props: RecordToolbarProps }): ReactElement {
  const open = props.state.menu === 'fps';
  return (
    <span className="combo rec-fps">
      <button type="button" className="combo-trigger rec-fps-trigger" aria-expanded={open} aria-haspopup="menu" onClick={() => props.onMenu(open ? null : 'fps')}>
        <span className="rec-fps-label">FPS</span>
        <span>{props.state.fps} FPS</span>
      </button>
      {open ? (
        <div className={`combo-menu rec-menu rec-fps-menu${props.menuUp.fps ? ' up' : ''}`} role="menu">
          {frameRates.map((rate) => (
            <button
              key={rate}
              type="button"
              role="menuitemradio"
              aria-checked={props.state.fps === rate}
              className={props.state.fps === rate ? 'on' : undefined}
              onClick={() => props.onFps(rate)}
            >
              {rate} FPS
            </button>
          ))}
        </div>
      ) : null}
    </span>
  );
}

function AudioMenu({ props }: { props: RecordToolbarProps }): ReactElement {
  const { state } = props;
  const open = state.menu === 'audio';
  const known = state.micSupported !== null;
  const supported = state.micSupported === true;
  return (
    <span className="combo rec-audio">
      <RecButton icon="speaker" label={captureText('rec.audio')} pressed={open} expanded={open} onClick={() => props.onMenu(open ? null : 'audio')} />
      {open ? (
        <div className={`combo-menu rec-menu rec-audio-menu${props.menuUp.audio ? ' up' : ''}`} role="menu">
          <label className="rec-check">
            <input type="checkbox" checked={state.systemAudio} onChange={(event) => props.onAudio({ systemAudio: event.target.checked })} />
            <span>{captureText('rec.audio.system')}</span>
          </label>
          <label className={`rec-check${known ? '' : ' unavailable'}`}>
            <input
              type="checkbox"
              checked={supported && state.micWanted}
              disabled={!supported}
              aria-describedby={known && !supported ? 'rec-mic-requires' : undefined}
              onChange={(event) => props.onAudio({ micWanted: event.target.checked })}
            />
            <span>{captureText('rec.audio.mic')}</span>
          </label>
          {known && !supported ? (
            <p id="rec-mic-requires" className="rec-note-line">
              {captureText('rec.audio.mic.requires')}
            </p>
          ) : null}
        </div>
      ) : null}
    </span>
  );
}

export function RecordToolbar(props: RecordToolbarProps): ReactElement {
  const { state } = props;
  const recording = state.phase === 'recording';
  const stop = (event: MouseEvent | PointerEvent): void => event.stopPropagation();
  return (
    <div className="toolbar rec-toolbar" style={{ left: props.at.x, top: props.at.y }} onMouseDown={stop} onPointerDown={stop}>
      <FpsMenu props={props} />
      {recording ? (
        <RecButton icon="stop" className="rec-main" label={captureText('rec.stop')} onClick={props.onStop} />
      ) : (
        <RecButton icon="dot" className="rec-main" label={captureText('rec.record')} onClick={props.onRecord} />
      )}
      <RecButton icon="pause" label={captureText('rec.pause')} pressed={state.paused} disabled={!recording} onClick={props.onPause} />
      {recording ? null : <AudioMenu props={props} />}
      <Gap />
      {markupTools.map(({ tool, text }) => (
        <ToolButton key={tool} icon={tool} label={captureText(text)} pressed={props.tool === tool} onClick={() => props.onTool(tool)} />
      ))}
      <ToolButton icon="undo" label={captureText('tool.undo')} disabled={!props.canUndo} onClick={props.onUndo} />
      <Gap />
      {/* The recorded area is fixed once the recording runs: a moved frame would not move it. */}
      <RecButton icon="move" className="rec-move" label={captureText('rec.move')} disabled={recording} onPointerDown={props.onMoveStart} />
      <ToolButton icon="close" label={captureText('tool.close')} title={captureText('tool.close.esc')} onClick={props.onClose} />
      <RecButton icon="retake" label={captureText('rec.retake')} disabled={!recording} onClick={props.onRetake} />
      {props.docked ? <ToolButton icon="collapse" className="collapse-tool" label={captureText('chrome.collapse')} onClick={props.onCollapse} /> : null}
    </div>
  );
}
