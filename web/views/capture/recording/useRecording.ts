// The capture view's record mode as one hook: the annotation stream fed by the
// mark-up editor, the player, the recording control, and the timers a
// recording needs (the elapsed clock, the status watchdog, the notes' fading)
// and the click-through areas the host keeps in step with the layout.

import { useEffect, useLayoutEffect, useMemo, useRef, type RefObject } from 'react';
import { hostSend, inHost, invoke, useHostEvent } from '../../../runtime/bridge';
import type { PageMessage } from '../../../runtime/i18n';
import { movedSelection, type Rect } from '../geometry';
import { ignoreFailure } from '../hostCalls';
import { convertMark } from '../markup/convert';
import { livePayload, startPayloads } from '../markup/livePayloads';
import type { PageMark } from '../markup/types';
import type { MarkupController } from '../markup/useMarkupEditor';
import { markupMode } from '../modes/markup';
import { recordingLive, recordingMode } from '../modes/recording';
import type { ModeStore } from '../modes/store';
import { captureErrorMessage } from '../texts';
import { innerSize } from '../stageWindow';
import type { GestureHold } from '../useGesture';
import { AnnotationStream, type Payload, type StreamSend, type TextVersion } from './annotationStream';
import { LiveMarks } from './liveMarks';
import { RecordingPlayer } from './player';
import { withElapsed } from './recordingGeometry';
import { RecordingControl } from './recordingControl';
import './texts';

export interface RecordingFacts {
  modes: ModeStore;
  stageRef: RefObject<HTMLDivElement>;
  gesture: GestureHold;
  marks: MarkupController;
  showError(message: PageMessage | null): void;
  closeView(keepClipboard: boolean): void;
  keepClipboard(): boolean;
}

export interface RecordingHold {
  control: RecordingControl;
  player: RecordingPlayer;
  /** Drags the hole with the Move button while the pointer is held. */
  startMove(event: { clientX: number; clientY: number }, flag: boolean): void;
}

const send: StreamSend = hostSend;

/** A text with nothing left to draw still replaces what was sent: with one transparent pixel. */
function blankText(mark: PageMark): Payload {
  return { kind: 'text', x: mark.kind === 'text' ? mark.x : 0, y: mark.kind === 'text' ? mark.y : 0, pixelWidth: 1, pixelHeight: 1, pixels: 'AAAAAA==' };
}

export const elapsedTickMs = 200;
export const watchdogMs = 1000;
export const noteFadeMs = 8000;
export const noteGoneMs = 8200;

export function useRecording(facts: RecordingFacts): RecordingHold {
  const latest = useRef(facts);
  latest.current = facts;
  const { modes } = facts;

  const hold = useMemo((): RecordingHold => {
    const report = (failure: unknown): void => latest.current.showError(captureErrorMessage('error.annotate', failure));
    const context = () => {
      const stage = latest.current.marks.editor.env.stage();
      return stage ? latest.current.marks.editor.convertContext(stage) : null;
    };
    const stream = new AnnotationStream(send, (text) => report(text));
    const player = new RecordingPlayer({
      range: () => modes.read(recordingMode).trim,
      state: () => modes.read(recordingMode),
      report: (patch) => modes.write(recordingMode, (state) => ({ ...state, ...patch })),
      clearMediaSession: () => {
        const session = typeof navigator !== 'undefined' ? navigator.mediaSession : undefined;
        if (!session) return;
        session.metadata = null;
        session.playbackState = 'none';
      },
      after: (ms) => new Promise((done) => setTimeout(done, ms)),
    });
    const control = new RecordingControl({
      invoke: send,
      modes,
      stream,
      player,
      pageNow: () => performance.now(),
      wallNow: () => Date.now(),
      timers: { set: (run, ms) => setTimeout(run, ms), clear: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>) },
      selection: () => latest.current.gesture.current().selection,
      stageSize: () => {
        const stage = latest.current.stageRef.current;
        return stage ? { width: stage.offsetWidth, height: stage.offsetHeight } : innerSize();
      },
      openingMarks: () => {
        const ctx = context();
        if (!ctx) return { opening: [], payloads: [] };
        const entries = startPayloads(latest.current.marks.editor.marks, ctx, report);
        return { opening: entries.map((entry) => ({ mark: entry.mark, layers: entry.count })), payloads: entries.flatMap((entry) => entry.records) };
      },
      showError: (message) => latest.current.showError(message),
      closeView: (keep) => latest.current.closeView(keep),
      keepClipboard: () => latest.current.keepClipboard(),
      dropTool: () => {
        modes.write(markupMode, (state) => ({ ...state, tool: null }));
        latest.current.marks.editor.history({ type: 'select', index: -1 });
      },
    });
    const live = new LiveMarks(stream, {
      live: () => recordingLive(modes.read(recordingMode)),
      payload: (mark) => {
        const ctx = context();
        return ctx ? livePayload(mark as PageMark, ctx, report) : null;
      },
      textVersion: (mark): TextVersion | null => {
        const page = mark as PageMark;
        const ctx = context();
        if (!ctx) return null;
        if (page.kind === 'watermark') {
          const records = (() => {
            try {
              return convertMark(page, ctx);
            } catch (failure) {
              report(failure);
              return [];
            }
          })();
          const last = records[records.length - 1];
          return last ? { full: last, blank: false } : null;
        }
        if (page.kind !== 'text') return null;
        const payload = livePayload(page, ctx, report);
        if (payload) return { full: payload, blank: false };
        return page.text.trim() === '' ? { full: blankText(page), blank: true } : null;
      },
    });
    latest.current.marks.editor.live = live;
    const startMove = (press: { clientX: number; clientY: number }, flag: boolean): void => {
      const start = latest.current.gesture.current().selection;
      // While recording, the host reads the area chosen at the start; the frame stays over it.
      if (!start || modes.read(recordingMode).phase === 'recording') return;
      if (flag) modes.write(recordingMode, (state) => ({ ...state, moveDragging: true }));
      const move = (event: PointerEvent): void => {
        const travel = { x: event.clientX - press.clientX, y: event.clientY - press.clientY };
        const gesture = latest.current.gesture;
        gesture.set({ ...gesture.current(), selection: movedSelection(start, travel, innerSize()) });
      };
      const end = (): void => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', end);
        window.removeEventListener('pointercancel', end);
        modes.write(recordingMode, (state) => ({ ...state, moveDragging: false }));
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', end);
      window.addEventListener('pointercancel', end);
    };
    return { control, player, startMove };
  }, [modes]);

  useRecordingTimers(modes, hold.control);
  useHostEvent('record-export-progress', (event) => hold.control.exportProgress(event.payload ?? {}));
  useEffect(() => () => void (latest.current.marks.editor.live = null), []);
  return hold;
}

/** The answer whether the microphone can be recorded, asked once per view. */
export function useMicrophoneSupport(modes: ModeStore, on: boolean): void {
  const answer = useRef<boolean | null>(null);
  useEffect(() => {
    if (!inHost()) return;
    invoke('microphone_recording_supported').then(
      (supported) => {
        answer.current = supported === true;
        modes.write(recordingMode, (state) => ({ ...state, micSupported: answer.current }));
      },
      () => undefined,
    );
  }, [modes]);
  // A new capture resets the mode; the answer is written again when record mode opens.
  useEffect(() => {
    if (on && answer.current !== null) modes.write(recordingMode, (state) => ({ ...state, micSupported: answer.current }));
  }, [on, modes]);
}

function useRecordingTimers(modes: ModeStore, control: RecordingControl): void {
  const state = modes.read(recordingMode);
  const running = state.on && state.phase === 'recording';
  const counting = running && !state.paused;
  useEffect(() => {
    if (!counting) return undefined;
    const timer = setInterval(() => modes.write(recordingMode, (s) => withElapsed(s, control.elapsedNow())), elapsedTickMs);
    return () => clearInterval(timer);
  }, [counting, modes, control]);
  useEffect(() => {
    if (!running || !inHost()) return undefined;
    control.watchFrom(Date.now());
    const timer = setInterval(() => void control.watch(), watchdogMs);
    return () => clearInterval(timer);
  }, [running, control]);
  const noteOn = state.micNote === 'on';
  useEffect(() => {
    if (!noteOn) return undefined;
    const fade = setTimeout(() => modes.write(recordingMode, (s) => ({ ...s, micNote: 'fading' as const })), noteFadeMs);
    const gone = setTimeout(() => modes.write(recordingMode, (s) => ({ ...s, micNote: null })), noteGoneMs);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
  }, [noteOn, modes]);
}

/**
 * Keeps the host's click-through areas in step with the layout after every render: the hole, the
 * visible chrome and the clock, while record mode has a selection (`on`) and no finished recording.
 * A finished recording takes the click-through away but still names the hole: the window goes on
 * shading round it, for the page leaves the shade to the window in every recording view.
 */
export function usePassThrough(
  stageRef: RefObject<HTMLDivElement>,
  wanted: {
    on: boolean;
    finished: boolean;
    hole: Rect | null;
    drawing: boolean;
    dragging: boolean;
    offset: { x: number; y: number };
  },
): void {
  const lastSent = useRef('');
  useLayoutEffect(() => {
    if (!inHost()) return;
    const stage = stageRef.current;
    const hole = wanted.hole ? { ...wanted.hole } : null;
    if (!wanted.on || !hole || !stage || wanted.finished) {
      const args = wanted.on && hole ? { on: false, hole } : { on: false };
      const key = JSON.stringify(args);
      // Nothing to take away before the first time on.
      if (lastSent.current !== '' && lastSent.current !== key) ignoreFailure(invoke('set_rec_passthrough', args));
      if (lastSent.current !== '') lastSent.current = key;
      return;
    }
    const boxes = (selector: string) =>
      [...stage.querySelectorAll(selector)]
        .map((element) => element.getBoundingClientRect())
        .filter((box) => box.width > 0 && box.height > 0)
        .map((box) => ({ x: box.left + wanted.offset.x, y: box.top + wanted.offset.y, width: box.width, height: box.height }));
    const chrome = boxes('.capture-bubble, .toolbar, .colors, .combo-menu, .mic-note-act');
    // The clock takes no clicks but may lie over the hole, which a window without a compositor cuts away.
    const shown = boxes('.rec-clock-chip');
    const args = { on: true, hole, chrome, drawing: wanted.drawing, dragging: wanted.dragging, shown };
    const key = JSON.stringify(args);
    if (key === lastSent.current) return;
    lastSent.current = key;
    ignoreFailure(invoke('set_rec_passthrough', args));
    ignoreFailure(invoke('record_front_stage', { stage: 'passthrough', detail: `chrome:${chrome.length}` }));
  });
}
