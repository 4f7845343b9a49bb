// The recording mode: whether the region is being recorded, where the
// recording stands, and the choices and playback state of its views. `finished`
// mirrors phase "done" for the readers that only care whether the recording
// has stopped and waits to be saved or discarded.

import type { RecordingStop } from '../../../runtime/commands';
import { defineMode } from './store';

export type RecordingPhase = 'ready' | 'recording' | 'done';
export type RecordingFormat = 'mp4' | 'gif' | 'webm';
export type RecordingMenu = 'fps' | 'audio' | 'format' | null;

/** The answer of `record_stop`. */
export type StopResult = RecordingStop;

export interface RecordingState {
  on: boolean;
  finished: boolean;
  phase: RecordingPhase;
  paused: boolean;
  fps: string;
  systemAudio: boolean;
  micWanted: boolean;
  /** The host's answer whether the microphone can be recorded; null until it answered. */
  micSupported: boolean | null;
  /** The microphone-off note: shown, fading, or gone. */
  micNote: 'on' | 'fading' | null;
  /** Sound the running recording goes on without, as the host reports it: the notice row says so. */
  soundNote: 'system' | 'microphone' | null;
  /** Whether the host reports that the running recording leaves the overlay out of its picture. */
  overlayLeftOut: boolean;
  elapsed: number;
  result: StopResult | null;
  position: number;
  playing: boolean;
  trim: { start: number; end: number };
  format: RecordingFormat;
  editText: string | null;
  exporting: boolean;
  /** How far the running save or copy got (0 to 1), by the host's number for it; null before it says. */
  exportProgress: { id: number; done: number } | null;
  pendingAction: 'close' | 'retake' | null;
  menu: RecordingMenu;
  moveDragging: boolean;
}

export const recordingMode = defineMode<RecordingState>('recording', {
  on: false,
  finished: false,
  phase: 'ready',
  paused: false,
  fps: '24',
  systemAudio: true,
  micWanted: true,
  micSupported: null,
  micNote: null,
  soundNote: null,
  overlayLeftOut: false,
  elapsed: 0,
  result: null,
  position: 0,
  playing: false,
  trim: { start: 0, end: 0 },
  format: 'mp4',
  editText: null,
  exporting: false,
  exportProgress: null,
  pendingAction: null,
  menu: null,
  moveDragging: false,
});

/** A phase change, with `finished` kept in step. */
export function inPhase(state: RecordingState, phase: RecordingPhase): RecordingState {
  return { ...state, phase, finished: phase === 'done' };
}

/** The region is being recorded and the recorder is running: live marks go to the stream. */
export function recordingLive(state: RecordingState): boolean {
  return state.on && state.phase === 'recording';
}

/** The one note record mode shows in its notes row, if any. */
export type RecordingNote = 'pins' | 'sound' | 'mic' | null;

/**
 * Which note the notes row holds: before recording, that pins are recorded too; while recording and
 * after the stop, the sound the recording goes without; while recording, the microphone-off note. The
 * layout reserves the row from this same answer, so a note never lacks its row.
 */
export function recordingNote(state: Pick<RecordingState, 'phase' | 'soundNote' | 'micNote'>): RecordingNote {
  if (state.phase === 'ready') return 'pins';
  if (state.soundNote !== null) return 'sound';
  if (state.phase === 'recording' && state.micNote !== null) return 'mic';
  return null;
}
