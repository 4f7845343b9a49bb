// Everything record mode puts on the stage: the recording toolbar or the
// finished recording's toolbar, the clock chip, the notes, and the playback
// view with its trim bar.

import type { ReactElement } from 'react';
import { invoke } from '../../../runtime/bridge';
import type { Bounds, Point, Rect, Size } from '../geometry';
import { failureText, ignoreFailure, recordStage } from '../hostCalls';
import { markupMode, toggleTool, type MarkupTool } from '../modes/markup';
import type { RecordingState } from '../modes/recording';
import { useMode } from '../modes/store';
import { recordingMode, recordingNote } from '../modes/recording';
import { captureText } from '../texts';
import { useRecordingSource } from './recordingSource';
import { DoneToolbar } from './DoneToolbar';
import { PlaybackView } from './PlaybackView';
import { chipHeight, clockChipWidth, clockStep, placeClockChip, timeText, type ChipCase } from './recordingGeometry';
import { RecordToolbar } from './RecordToolbar';
import type { RecordingHold } from './useRecording';
import './recording.css';

export interface RecordingPiecesProps {
  rec: RecordingHold;
  hole: Rect;
  toolbarAt: Point | null;
  notesAt: Point | null;
  /** The rows the layout reserved (toolbar, notes), for the chip to avoid. */
  rows: readonly { at: Point; width: number; height: number }[];
  /** Where the chip may go: inside the hole, outside it on the screen, or on the second screen. */
  chipCase: ChipCase;
  area: Bounds;
  canUndo: boolean;
  docked: boolean;
  onUndo(): void;
  onCollapse(state: RecordingState): void;
}

/**
 * Where the clock chip may go: inside the hole when the overlay stays out of the recorded picture;
 * else outside the hole on the captured screen, or in the second screen's area while spanning.
 */
export function chipCaseFor(insideHole: boolean, secondScreen: Bounds | null, screen: Size): ChipCase {
  if (insideHole) return { kind: 'inside' };
  if (secondScreen) return { kind: 'span', area: secondScreen };
  return { kind: 'outside', screen: { left: 0, top: 0, right: screen.width, bottom: screen.height } };
}

/** Whether a menu below the toolbar row should open upwards: too little room below, more above. */
function opensUp(area: Bounds, toolbarTop: number, need: number): boolean {
  const bottom = toolbarTop + 38;
  const below = area.bottom - 8 - bottom;
  return below < need && toolbarTop - (area.top + 8) > below;
}

/**
 * The recording dot blinks with the clock's own tick: lit one second, dimmed the next, so the chip
 * changes once a second and the web view composites its screen-sized overlay no more often than the
 * clock needs. A CSS animation would have it composite every display frame for as long as the
 * recording runs.
 */
export function recordingDotClass(state: Pick<RecordingState, 'paused' | 'elapsed'>): string {
  if (state.paused) return 'rec-dot paused';
  return clockStep(state.elapsed) % 2 === 1 ? 'rec-dot dim' : 'rec-dot';
}

function ClockChip({ state, at }: { state: RecordingState; at: Point }): ReactElement {
  return (
    <div className="rec-clock-chip" role="timer" aria-label={captureText('rec.timer')} style={{ left: at.x, top: at.y }}>
      <span className={recordingDotClass(state)} />
      <span className="rec-clock-text">{timeText(state.elapsed)}</span>
    </div>
  );
}

function Notes({ state, at }: { state: RecordingState; at: Point }): ReactElement | null {
  const note = recordingNote(state);
  if (note === 'pins') {
    return (
      <div className="hint-chip rec-note" style={{ left: at.x, top: at.y }}>
        {captureText('rec.note.pins')}
      </div>
    );
  }
  if (note === 'sound') {
    const system = state.soundNote === 'system';
    return (
      <div className="hint-chip rec-note sound-note" role="status" style={{ left: at.x, top: at.y }}>
        <span className="muted">{captureText(system ? 'rec.sound.system' : 'rec.sound.mic')}</span>
        <span aria-hidden="true"> · </span>
        <span>{captureText(system ? 'rec.sound.system.body' : 'rec.mic.body')}</span>
      </div>
    );
  }
  if (note !== 'mic') return null;
  return (
    <div className={`hint-chip rec-note mic-note${state.micNote === 'fading' ? ' fading' : ''}`} style={{ left: at.x, top: at.y }}>
      <span className="muted">{captureText('rec.mic.title')}</span>
      <span aria-hidden="true"> · </span>
      <span>{captureText('rec.mic.body')}</span>
      <button type="button" className="mic-note-act" onClick={() => ignoreFailure(invoke('open_microphone_settings'))}>
        {captureText('rec.mic.open')}
      </button>
    </div>
  );
}

export function RecordingPieces(props: RecordingPiecesProps): ReactElement {
  const { control, player } = props.rec;
  const [state, setState] = useMode(recordingMode);
  const [markup, setMarkup] = useMode(markupMode);
  const setMenu = (menu: RecordingState['menu']): void => setState((s) => ({ ...s, menu }));
  const chipText = timeText(state.elapsed);
  const chipAt =
    state.phase === 'recording'
      ? placeClockChip(
          { width: clockChipWidth(chipText), height: chipHeight },
          props.hole,
          props.rows.map((row) => ({ ...row.at, width: row.width, height: row.height })),
          // A recording that leaves the overlay out of its picture has room for the clock in the hole.
          state.overlayLeftOut ? { kind: 'inside' } : props.chipCase,
        )
      : null;
  const toolbarTop = props.toolbarAt?.y ?? 0;
  const result = state.result;
  const playable = state.phase === 'done' && result !== null && result.seconds > 0;
  // The player shows its own text over the hole; the notice row keeps what the stop said (a full disk).
  const source = useRecordingSource(playable ? result.path : null, result?.seconds ?? 0, (failure) =>
    recordStage('play-failed', failureText(failure)),
  );
  return (
    <>
      {playable ? (
        <PlaybackView
          hole={props.hole}
          state={state}
          source={source}
          player={player}
          onTrim={(trim) => setState((s) => ({ ...s, trim }))}
          onTrimDone={(trim) => void control.commitTrim(trim)}
        />
      ) : null}
      {props.toolbarAt && state.phase !== 'done' ? (
        <RecordToolbar
          at={props.toolbarAt}
          state={state}
          tool={markup.tool}
          canUndo={markup.canUndo}
          docked={props.docked}
          menuUp={{ fps: opensUp(props.area, toolbarTop, 190), audio: opensUp(props.area, toolbarTop, 150) }}
          onMenu={setMenu}
          onFps={(fps) => setState((s) => ({ ...s, fps, menu: null }))}
          onAudio={(choice) => setState((s) => ({ ...s, ...choice }))}
          onRecord={() => void control.start()}
          onStop={() => void control.stop()}
          onPause={() => void control.togglePause()}
          onTool={(tool: MarkupTool) => setMarkup((s) => toggleTool(s, tool))}
          onUndo={props.onUndo}
          onMoveStart={(event) => props.rec.startMove(event, true)}
          onClose={() => control.close()}
          onRetake={() => void control.retakeRecording()}
          onCollapse={() => {
            setMarkup((s) => ({ ...s, tool: null }));
            setMenu(null);
            props.onCollapse(state);
          }}
        />
      ) : null}
      {props.toolbarAt && state.phase === 'done' ? (
        <DoneToolbar
          at={props.toolbarAt}
          state={state}
          formatMenuUp={opensUp(props.area, toolbarTop, 230)}
          onPlay={() => void player.toggle()}
          onEditTime={() => {
            player.pauseForEdit();
            setState((s) => ({ ...s, editText: timeText(s.position) }));
          }}
          onEditText={(editText) => setState((s) => ({ ...s, editText }))}
          onCommitTime={(text) => void control.commitTime(text)}
          onMenu={setMenu}
          onFormat={(format) => setState((s) => ({ ...s, format, menu: null }))}
          onClose={() => control.close()}
          onSave={() => void control.save()}
          onCopy={() => void control.copy()}
          onMoveStart={(event) => props.rec.startMove(event, false)}
          onRetake={() => control.retakeFinished()}
          onCancelExport={() => control.cancelExport()}
        />
      ) : null}
      {chipAt ? <ClockChip state={state} at={chipAt} /> : null}
      {props.notesAt ? <Notes state={state} at={props.notesAt} /> : null}
    </>
  );
}
