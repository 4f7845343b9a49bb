// The recording control: what the recording toolbar's buttons do. It numbers
// the recordings, starts, pauses, resumes, retakes and stops them with the host,
// keeps the annotation stream in step, watches a running recording, and saves,
// copies or discards a finished one. Every step that waits compares its
// session number with the counter afterwards, so an answer for a recording
// the user has left is dropped (and a late successful start is discarded).

import type { RecordingStatus } from '../../../runtime/commands';
import type { PageMessage } from '../../../runtime/i18n';
import type { Rect, Size } from '../geometry';
import { failureText, ignoreFailure } from '../hostCalls';
import { inPhase, recordingMode, type RecordingState, type StopResult } from '../modes/recording';
import type { ModeStore } from '../modes/store';
import { captureErrorMessage, captureText } from '../texts';
import type { AnnotationStream, OpeningMark, Payload, StreamSend } from './annotationStream';
import { probesForStart, takeClockProbes } from './clockProbes';
import type { RecordingPlayer } from './player';
import type { TrimRange } from './recordingGeometry';

export interface ControlTimers {
  set(run: () => void, ms: number): unknown;
  clear(timer: unknown): void;
}

export interface ControlEnv {
  invoke: StreamSend;
  modes: ModeStore;
  stream: AnnotationStream;
  player: RecordingPlayer;
  /** The page's monotonic clock (probes and frontMs). */
  pageNow(): number;
  /** Wall-clock milliseconds (the elapsed counter). */
  wallNow(): number;
  timers: ControlTimers;
  selection(): Rect | null;
  stageSize(): Size;
  openingMarks(): { opening: OpeningMark[]; payloads: Payload[] };
  showError(message: PageMessage | null): void;
  /** Closes the capture view (cancel_capture or close_long_edit). */
  closeView(keepClipboard: boolean): void;
  keepClipboard(): boolean;
  /** Drops the active mark-up tool and the selected mark. */
  dropTool(): void;
}

/** The host's answer to a save or copy the user cancelled: not a failure to show. */
export const exportCancelledText = 'The export was cancelled.';

/** Slow starts are marked in the operations log after this long. */
export const startSlowMs = 15_000;
/** A running recording with no frame after this long is stopped. */
export const noFramesMs = 5_000;

// The recordings' numbers are module-wide, and the host refuses a number it has seen. The overlay's
// page is made anew after every capture, so a new page starts above every number an earlier one used:
// at the clock in milliseconds (a page makes far fewer recordings than that) or the last number kept in
// the windows' shared storage, whichever is larger (the clock may be set back).
const lastSessionKey = 'tovenix.recording.lastSession';
let sessionCounter = firstSession();

function firstSession(): number {
  let kept = 0;
  try {
    kept = Number(window.localStorage.getItem(lastSessionKey)) || 0;
  } catch {
    // Without storage the clock alone keeps the numbers apart.
  }
  return Math.max(Date.now(), kept);
}

function nextSession(): number {
  sessionCounter += 1;
  try {
    window.localStorage.setItem(lastSessionKey, String(sessionCounter));
  } catch {
    // As above.
  }
  return sessionCounter;
}

export function resetSessionCounterForTests(): void {
  sessionCounter = 0;
}

// What the host sends is still read with care: a missing or odd field counts as nothing recorded.
function readStopResult(reply: StopResult | null): StopResult {
  const r: Partial<StopResult> = reply ?? {};
  const seconds = typeof r.seconds === 'number' && Number.isFinite(r.seconds) ? r.seconds : 0;
  return {
    ok: r.ok === true,
    seconds,
    path: typeof r.path === 'string' ? r.path : '',
    sealed: r.sealed === true,
    failure: typeof r.failure === 'string' ? r.failure : null,
  };
}

/** The host's answer to a stop that found no recording: the take was stopped (or released) before. */
function stoppedNothing(result: StopResult): boolean {
  return result.seconds <= 0 && !result.sealed && result.failure === null;
}

function readRange(reply: TrimRange | null, fallback: TrimRange): TrimRange {
  const r: Partial<TrimRange> = reply ?? {};
  return typeof r.start === 'number' && typeof r.end === 'number' ? { start: r.start, end: r.end } : fallback;
}

export class RecordingControl {
  /** The session whose `record_start` is still under way; 0 when none. */
  private starting = 0;
  private micRequest = 0;
  /** The microphone check of the running recording answered that the microphone is not usable. */
  private micRefused = false;
  /** The microphone-off note was shown for the running recording; it stands for the missing microphone. */
  private micNoted = false;
  private clockBase = 0;
  private pauseStart = 0;
  private exporting = false;
  private watchStart = 0;
  /**
   * The stop under way and the take it stops. A take is stopped once: the host seals it for the first
   * stop and answers every later one that it holds no recording, an answer that would throw the sealed
   * take away if it came last.
   */
  private stopping: { session: number; done: Promise<void> } | null = null;

  constructor(private readonly env: ControlEnv) {}

  get state(): RecordingState {
    return this.env.modes.read(recordingMode);
  }

  private write(next: Partial<RecordingState> | ((state: RecordingState) => RecordingState)): void {
    this.env.modes.write(recordingMode, typeof next === 'function' ? next : (state) => ({ ...state, ...next }));
  }

  private log(stage: string, detail: string): void {
    ignoreFailure(this.env.invoke('record_front_stage', { stage, detail }));
  }

  private fail(key: string, failure: unknown): void {
    this.env.showError(captureErrorMessage(key, failure));
  }

  /** Tells the host to let the current number go; every later answer for it is then stale. */
  private discard(): void {
    ignoreFailure(this.env.invoke('record_discard', { session: sessionCounter }));
    nextSession();
  }

  private backToReady(): void {
    this.write((state) => ({ ...inPhase(state, 'ready'), paused: false }));
  }

  /** The capture toolbar's Record button. */
  enter(): void {
    this.write((state) => ({ ...inPhase(state, 'ready'), on: true, paused: false, menu: null }));
    this.log('enter', 'toolbar');
  }

  elapsedNow(): number {
    return Math.max(0, (this.env.wallNow() - this.clockBase) / 1000);
  }

  async start(): Promise<void> {
    const { env } = this;
    const hole = env.selection();
    if (!hole) return;
    const session = nextSession();
    this.log('click', String(session));
    this.starting = session;
    this.write((state) => ({ ...inPhase(state, 'recording'), result: null, paused: false, menu: null, elapsed: 0, soundNote: null, overlayLeftOut: false }));
    this.clockBase = env.wallNow();
    this.askMicrophone();
    const { opening, payloads } = env.openingMarks();
    const stage = env.stageSize();
    const fps = Number(this.state.fps);
    const { systemAudio } = this.state;
    const microphone = this.state.micWanted && this.state.micSupported === true;
    const probes = await probesForStart(env.invoke, env.pageNow, (ms) => new Promise((done) => env.timers.set(done, ms)));
    this.log('probes', `${session}:${probes.length}`);
    if (sessionCounter !== session) {
      if (this.starting === session) this.starting = 0;
      return;
    }
    env.stream.frame(fps);
    env.stream.reset(session);
    env.stream.adopt(session, opening);
    env.stream.holdUntilStarted();
    this.log('start-sent', String(session));
    const slow = env.timers.set(() => this.log('start-slow', String(session)), startSlowMs);
    let answer: unknown;
    try {
      answer = await env.invoke('record_start', {
        session,
        hole: { x: hole.x, y: hole.y, width: hole.width, height: hole.height },
        stageWidth: stage.width,
        stageHeight: stage.height,
        fps,
        systemAudio,
        microphone,
        probes,
        marks: payloads,
      });
    } catch (failure) {
      env.timers.clear(slow);
      this.log('start-error', failureText(failure));
      if (this.starting === session) this.starting = 0;
      if (sessionCounter !== session) return;
      env.stream.reset(session);
      this.backToReady();
      this.fail('error.record.start', failure);
      return;
    }
    env.timers.clear(slow);
    this.log('start-ack', `${session}:${String(answer)}`);
    if (this.starting === session) this.starting = 0;
    if (answer === true) {
      if (sessionCounter !== session) ignoreFailure(env.invoke('record_discard', { session }));
      else env.stream.started();
      return;
    }
    if (sessionCounter !== session) return;
    env.stream.reset(session);
    this.backToReady();
    this.env.showError({ text: captureText('error.record.start'), detail: 'Recording was cancelled.' });
  }

  /**
   * Checks the microphone as the recording starts. A "no" from the check alone does not show the
   * microphone-off note: a microphone that is merely silent is still recorded. The note shows once the
   * host's status also says the recording goes on without the microphone (see `watch`).
   */
  private askMicrophone(): void {
    this.micRequest += 1;
    const request = this.micRequest;
    this.micRefused = false;
    this.micNoted = false;
    this.write({ micNote: null });
    if (!(this.state.micWanted && this.state.micSupported === true)) return;
    this.env.invoke('request_microphone', {}).then(
      (allowed) => {
        if (allowed === false && request === this.micRequest) this.micRefused = true;
      },
      () => undefined,
    );
  }

  /**
   * What the host's status says is missing from the recording, as the page notes it: a microphone the
   * check found unusable and the recording really goes without shows the microphone-off note, with its
   * way to the settings; any other missing sound shows the sound note.
   */
  private noteMissingSound(missing: 'system' | 'microphone' | null): void {
    if (missing === 'microphone' && this.micRefused && !this.micNoted) {
      this.micNoted = true;
      this.write({ micNote: 'on', soundNote: null });
      return;
    }
    if (missing === 'microphone' && this.micNoted) return;
    if (missing !== this.state.soundNote) this.write({ soundNote: missing });
  }

  async togglePause(): Promise<void> {
    const { env } = this;
    if (this.state.phase !== 'recording') return;
    const session = sessionCounter;
    if (!this.state.paused) {
      this.pauseStart = env.wallNow();
      const frontMs = env.pageNow();
      this.write({ paused: true });
      await env.stream.flush();
      ignoreFailure(env.invoke('record_pause', { session, frontMs }));
      return;
    }
    this.clockBase += env.wallNow() - this.pauseStart;
    this.write({ paused: false });
    await env.stream.flush();
    const probes = await takeClockProbes(env.invoke, env.pageNow);
    ignoreFailure(env.invoke('record_resume', { session, probes }));
  }

  /** Retake while recording: the same session starts again from zero with the marks standing now. */
  async retakeRecording(): Promise<void> {
    const { env } = this;
    const session = sessionCounter;
    this.write({ result: null, trim: { start: 0, end: 0 }, position: 0, playing: false, editText: null, paused: false, elapsed: 0 });
    this.clockBase = env.wallNow();
    const { opening } = env.openingMarks();
    const probes = await takeClockProbes(env.invoke, env.pageNow);
    await env.stream.flush();
    if (sessionCounter !== session) return;
    try {
      await env.invoke('record_retake', { session, probes });
    } catch (failure) {
      if (sessionCounter === session) this.fail('error.record.retake', failure);
      return;
    }
    if (sessionCounter !== session) return;
    env.stream.reset(session);
    env.stream.adopt(session, opening);
  }

  /** Stop, from the button or the watchdog: a stop while one is under way for the take waits for it. */
  stop(): Promise<void> {
    const session = sessionCounter;
    if (this.stopping?.session === session) return this.stopping.done;
    const done = this.stopTake(session).finally(() => {
      if (this.stopping?.done === done) this.stopping = null;
    });
    this.stopping = { session, done };
    return done;
  }

  private async stopTake(session: number): Promise<void> {
    const { env } = this;
    this.write({ paused: false, elapsed: 0, menu: null });
    const frontMs = env.pageNow();
    await env.stream.flush();
    let reply: StopResult | null;
    try {
      reply = await env.invoke('record_stop', { session, frontMs, lastSeq: env.stream.sent() });
    } catch (failure) {
      if (sessionCounter !== session) return;
      if (this.starting === session) this.discard();
      this.backToReady();
      this.fail('error.record.stop', failure);
      return;
    }
    if (sessionCounter !== session) return;
    const result = readStopResult(reply);
    // A take already sealed and offered stays so.
    if (stoppedNothing(result) && this.state.phase === 'done' && this.state.result !== null) return;
    // A recorder failure after frames were written still leaves a playable clip: it is kept and the
    // failure shown, rather than thrown away with everything recorded before it.
    const kept = result.seconds > 0 && result.path !== '' && (result.ok || result.failure !== null);
    if (!kept) {
      if (this.starting === session) this.discard();
      this.backToReady();
      this.env.showError({ text: captureText('error.capture'), detail: '' });
      return;
    }
    this.write((state) => ({ ...inPhase(state, 'done'), result, trim: { start: 0, end: result.seconds }, position: 0 }));
    env.dropTool();
    // The host's text names what went wrong (a full disk, a late mark, a lost device); the heading only
    // says that the clip is kept.
    if (!result.ok && result.failure) this.env.showError({ text: captureText('rec.error.kept'), detail: result.failure });
  }

  /** Starts the status watchdog's clock; called when a recording starts running. */
  watchFrom(now: number): void {
    this.watchStart = now;
  }

  /**
   * One watchdog round: a failed recording is stopped; no frame after 5 s gives up; sound the recording
   * goes on without is noted.
   */
  async watch(): Promise<void> {
    const { env } = this;
    const session = sessionCounter;
    let status: RecordingStatus | null;
    try {
      status = await env.invoke('record_status', {});
    } catch {
      return;
    }
    if (sessionCounter !== session || this.state.phase !== 'recording' || status?.live !== true) return;
    // The stop under way answers for the take; the status read before it took the recording is old.
    if (this.stopping?.session === session) return;
    if (status.failed === true) {
      // The stop answers with the failure's own text.
      await this.stop();
      return;
    }
    this.noteMissingSound(status.soundNote === 'system' || status.soundNote === 'microphone' ? status.soundNote : null);
    const overlayLeftOut = status.overlayLeftOut === true;
    if (overlayLeftOut !== this.state.overlayLeftOut) this.write({ overlayLeftOut });
    if (status.frames === 0 && env.wallNow() - this.watchStart >= noFramesMs) {
      ignoreFailure(env.invoke('record_stop', { session }));
      this.write((state) => ({ ...inPhase(state, 'ready'), paused: false, result: null }));
      this.env.showError({ text: captureText('error.capture'), detail: '' });
    }
  }

  /** The end of a trim-handle drag: the host's clamped range is the one kept. */
  async commitTrim(range: TrimRange): Promise<void> {
    const total = this.state.result?.seconds ?? 0;
    let next = range;
    try {
      next = readRange(await this.env.invoke('record_trim', { start: range.start, end: range.end, total }), range);
    } catch {
      // The page's own rule already kept the range sound.
    }
    this.write({ trim: next });
    this.env.player.trimmed(next);
  }

  /** Enter in the time field: the host reads the text; a number is where the player goes. */
  async commitTime(text: string): Promise<void> {
    const { trim } = this.state;
    this.write({ editText: null });
    try {
      const answer = await this.env.invoke('record_clock', { text, start: trim.start, end: trim.end });
      if (typeof answer === 'number' && Number.isFinite(answer)) this.env.player.seek(answer);
    } catch {
      // Nothing changes for a text the host could not read.
    }
  }

  save(): Promise<void> {
    return this.runExport('record_save', (saved) => {
      if (saved === true) this.write({ pendingAction: 'close' });
    }, 'error.record.save');
  }

  copy(): Promise<void> {
    return this.runExport('record_copy', () => {
      this.write({ pendingAction: null });
      this.env.player.unload();
      this.discard();
      this.env.closeView(true);
    }, 'error.record.copy');
  }

  private async runExport(command: 'record_save' | 'record_copy', done: (answer: unknown) => void, errorKey: string): Promise<void> {
    if (this.exporting) return;
    this.exporting = true;
    this.write({ exporting: true, exportProgress: null });
    const { trim, format } = this.state;
    try {
      done(await this.env.invoke(command, { start: trim.start, end: trim.end, format }));
    } catch (failure) {
      if (command === 'record_save') this.write({ pendingAction: null });
      if (failureText(failure) !== exportCancelledText) this.fail(errorKey, failure);
    }
    this.exporting = false;
    const pending = this.state.pendingAction;
    this.write({ exporting: false, exportProgress: null, pendingAction: null });
    if (pending === 'close') this.close();
    else if (pending === 'retake') this.retakeFinished();
  }

  /** The host's progress report of the running export; reports when none runs are late and dropped. */
  exportProgress(report: { id?: unknown; done?: unknown }): void {
    if (!this.exporting || typeof report.id !== 'number' || typeof report.done !== 'number') return;
    this.write({ exportProgress: { id: report.id, done: Math.min(Math.max(report.done, 0), 1) } });
  }

  /** Stops the running export; its save or copy then ends without a file. */
  cancelExport(): void {
    if (!this.exporting) return;
    const id = this.state.exportProgress?.id;
    ignoreFailure(this.env.invoke('record_export_cancel', id === undefined ? {} : { id }));
  }

  /** Retake after stop: the finished clip goes and the toolbar is ready for a new recording. */
  retakeFinished(): void {
    if (this.exporting) {
      this.write({ pendingAction: 'retake' });
      return;
    }
    this.env.player.unload();
    this.discard();
    this.write((state) => ({
      ...inPhase(state, 'ready'),
      result: null,
      trim: { start: 0, end: 0 },
      position: 0,
      playing: false,
      editText: null,
      menu: null,
    }));
  }

  close(): void {
    if (this.exporting) {
      this.write({ pendingAction: 'close' });
      return;
    }
    const { phase, result } = this.state;
    if (phase === 'recording' || this.starting !== 0) {
      this.backToReady();
      this.clockBase = this.env.wallNow();
      this.starting = 0;
      this.discard();
    } else if (result) {
      this.discard();
    }
    this.env.closeView(this.env.keepClipboard());
    this.env.player.unload();
  }
}
