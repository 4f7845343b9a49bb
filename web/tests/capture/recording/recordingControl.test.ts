import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PageMessage } from '../../../runtime/i18n';
import { recordingMode } from '../../../views/capture/modes/recording';
import { createModeStore } from '../../../views/capture/modes/store';
import { AnnotationStream } from '../../../views/capture/recording/annotationStream';
import { RecordingPlayer } from '../../../views/capture/recording/player';
import { RecordingControl, resetSessionCounterForTests } from '../../../views/capture/recording/recordingControl';
import '../../../views/capture/recording/texts';
import { fakeSend } from '../../support/fake-send';
import { penRecord, shapeRecord } from '../../support/mark-records';

interface Call {
  command: string;
  args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

/** A host whose answers the test sets per command; a command answered by a promise waits for it. */
function setUp(answers: Record<string, Answer> = {}, Control: typeof RecordingControl = RecordingControl) {
  const clock = { wall: 0 };
  const calls: Call[] = [];
  const errors: (PageMessage | null)[] = [];
  const closed: boolean[] = [];
  const table: Record<string, Answer> = {
    record_probe: () => ({ nativeSec: 1 }),
    record_start: () => true,
    record_begin: () => [1],
    record_stop: () => ({ ok: true, seconds: 4.2, path: '/tmp/r.mp4', sealed: true, failure: null }),
    ...answers,
  };
  const invoke = fakeSend(async (command, args) => {
    calls.push({ command, args });
    const answer = table[command]?.(args) ?? null;
    const value = await answer;
    if (value instanceof Error) throw value;
    return value;
  });
  const modes = createModeStore();
  const stream = new AnnotationStream(invoke, () => undefined, { now: () => 0, set: () => 0, clear: () => undefined });
  const player = new RecordingPlayer({
    range: () => modes.read(recordingMode).trim,
    state: () => modes.read(recordingMode),
    report: (patch) => modes.write(recordingMode, (s) => ({ ...s, ...patch })),
    clearMediaSession: () => undefined,
    after: () => Promise.resolve(),
  });
  const control = new Control({
    invoke,
    modes,
    stream,
    player,
    pageNow: () => 100,
    wallNow: () => clock.wall,
    timers: { set: (run, ms) => (ms <= 600 ? undefined : setTimeout(run, ms)), clear: (t) => clearTimeout(t as ReturnType<typeof setTimeout>) },
    selection: () => ({ x: 10, y: 20, width: 300, height: 200 }),
    stageSize: () => ({ width: 1280, height: 720 }),
    openingMarks: () => ({ opening: [{ mark: {}, layers: 2 }], payloads: [shapeRecord(), shapeRecord()] }),
    showError: (message) => errors.push(message),
    closeView: (keep) => closed.push(keep),
    keepClipboard: () => false,
    dropTool: () => undefined,
  });
  control.enter();
  const sent = (command: string) => calls.filter((call) => call.command === command).map((call) => call.args);
  return { calls, errors, closed, modes, control, stream, sent, clock, state: () => modes.read(recordingMode) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => resetSessionCounterForTests());

describe('recording control: the microphone note', () => {
  it.each([
    { name: 'a microphone the check calls unusable but the recording carries shows no note', usable: false, missing: null, micNote: null, soundNote: null },
    { name: 'a microphone the check calls unusable and the recording goes without shows the microphone-off note', usable: false, missing: 'microphone', micNote: 'on', soundNote: null },
    { name: 'a usable microphone the recording lost shows the sound note', usable: true, missing: 'microphone', micNote: null, soundNote: 'microphone' },
  ])('$name', async ({ usable, missing, micNote, soundNote }) => {
    const t = setUp({
      request_microphone: () => usable,
      record_status: () => ({ live: true, frames: 30, elapsed: 1, failed: false, soundNote: missing }),
    });
    t.modes.write(recordingMode, (s) => ({ ...s, micSupported: true, micWanted: true }));
    await t.control.start();
    await settle();
    expect(t.state().micNote).toBeNull();
    await t.control.watch();
    expect(t.state().micNote).toBe(micNote);
    expect(t.state().soundNote).toBe(soundNote);
    // Once shown and gone, the microphone-off note is not followed by a second note for the same loss.
    t.modes.write(recordingMode, (s) => ({ ...s, micNote: null }));
    await t.control.watch();
    expect(t.state().soundNote).toBe(soundNote);
  });
});

describe('recording control: start', () => {
  it('numbers a new page\'s recordings above every number an earlier page used, even with the clock set back', async () => {
    const earlier = setUp();
    await earlier.control.start();
    const used = earlier.sent('record_start')[0]!.session as number;
    vi.spyOn(Date, 'now').mockReturnValue(0);
    vi.resetModules();
    const fresh = await import('../../../views/capture/recording/recordingControl');
    const later = setUp({}, fresh.RecordingControl);
    await later.control.start();
    vi.restoreAllMocks();
    expect(later.sent('record_start')[0]!.session as number).toBeGreaterThan(used);
  });

  it('starts with the hole, stage, probes and opening marks; the microphone only when supported', async () => {
    const t = setUp();
    t.modes.write(recordingMode, (s) => ({ ...s, fps: '30', micSupported: false, micWanted: true }));
    await t.control.start();
    const [start] = t.sent('record_start');
    expect(start).toMatchObject({
      session: 1,
      hole: { x: 10, y: 20, width: 300, height: 200 },
      stageWidth: 1280,
      stageHeight: 720,
      fps: 30,
      systemAudio: true,
      microphone: false,
      marks: [shapeRecord(), shapeRecord()],
    });
    expect(start!.probes).toHaveLength(5);
    expect(t.sent('request_microphone')).toEqual([]);
    expect(t.state().phase).toBe('recording');
  });

  it('goes back to ready with the cancelled note when the host answers false', async () => {
    const t = setUp({ record_start: () => false });
    await t.control.start();
    expect(t.state().phase).toBe('ready');
    expect(t.errors).toEqual([{ text: 'Could not start recording.', detail: 'Recording was cancelled.' }]);
  });

  it('holds a mark drawn right after Record until the start has answered', async () => {
    let answer: (value: unknown) => void = () => undefined;
    const t = setUp({ record_start: () => new Promise((resolve) => (answer = resolve)) });
    const starting = t.control.start();
    await settle();
    const mark = {};
    t.stream.begin(mark, penRecord());
    await settle();
    expect(t.sent('record_begin')).toEqual([]);
    answer(true);
    await starting;
    await t.stream.flush();
    expect(t.sent('record_begin')).toHaveLength(1);
    const order = t.calls.map((call) => call.command).filter((c) => c === 'record_start' || c === 'record_begin');
    expect(order).toEqual(['record_start', 'record_begin']);
  });

  it('drops what was held for a start the host refused, and the stream goes on', async () => {
    let answer: (value: unknown) => void = () => undefined;
    const t = setUp({ record_start: () => new Promise((resolve) => (answer = resolve)) });
    const starting = t.control.start();
    await settle();
    t.stream.begin({}, penRecord());
    answer(false);
    await starting;
    await t.stream.flush();
    expect(t.sent('record_begin')).toEqual([]);
  });

  it('discards a start that succeeds after the view was closed', async () => {
    let answer: (value: unknown) => void = () => undefined;
    const t = setUp({ record_start: () => new Promise((resolve) => (answer = resolve)) });
    const starting = t.control.start();
    await settle();
    t.control.close();
    expect(t.sent('record_discard')).toEqual([{ session: 1 }]);
    answer(true);
    await starting;
    expect(t.sent('record_discard')).toEqual([{ session: 1 }, { session: 1 }]);
    expect(t.state().phase).toBe('ready');
    expect(t.closed).toEqual([false]);
  });
});

describe('recording control: stop and export', () => {
  it.each([
    { name: 'a clip enters playback with the whole clip as the trim range', reply: { ok: true, seconds: 4.2, path: '/tmp/r.mp4', sealed: true, failure: null }, phase: 'done', error: null },
    { name: 'an empty clip goes back to ready with the capture error', reply: { ok: false, seconds: 0, path: '/tmp/r.mp4', sealed: true, failure: null }, phase: 'ready', error: 'The screen could not be captured.' },
    {
      name: 'a clip cut short by a full disk is kept and the host\'s cause shown, not a guess',
      reply: { ok: false, seconds: 3, path: '/tmp/r.mp4', sealed: false, failure: 'The disk is full. The recording was kept up to 3.0 s.' },
      phase: 'done',
      error: 'The recording is kept, but not all of it went in.',
    },
  ])('$name', async ({ reply, phase, error }) => {
    const t = setUp({ record_stop: () => reply });
    await t.control.start();
    await t.control.stop();
    expect(t.state().phase).toBe(phase);
    expect(t.errors.map((e) => e?.text ?? null)).toEqual(error ? [error] : []);
    if (error && reply.failure) expect(t.errors[0]?.detail).toBe(reply.failure);
    if (phase === 'done') expect(t.state().trim).toEqual({ start: 0, end: reply.seconds });
  });

  it('sends what was drawn before the stop and counts it in lastSeq', async () => {
    const t = setUp();
    await t.control.start();
    const mark = {};
    t.stream.begin(mark, penRecord());
    t.stream.grow(mark, [{ x: 1, y: 2 }]);
    await t.control.stop();
    const order = t.calls.map((call) => call.command).filter((c) => c.startsWith('record_') && c !== 'record_front_stage' && c !== 'record_probe');
    expect(order).toEqual(['record_start', 'record_begin', 'record_report', 'record_grow', 'record_report', 'record_stop']);
    expect(t.sent('record_stop')[0]).toMatchObject({ session: 1, lastSeq: 2 });
  });

  it('runs one save at a time and closes the view after a save', async () => {
    let finish: (value: unknown) => void = () => undefined;
    const t = setUp({ record_save: () => new Promise((resolve) => (finish = resolve)) });
    await t.control.start();
    await t.control.stop();
    t.modes.write(recordingMode, (s) => ({ ...s, format: 'gif' as const, trim: { start: 1, end: 3 } }));
    const first = t.control.save();
    await t.control.save();
    t.control.close(); // waits for the save
    expect(t.sent('record_save')).toEqual([{ start: 1, end: 3, format: 'gif' }]);
    expect(t.state().exporting).toBe(true);
    expect(t.closed).toEqual([]);
    finish(true);
    await first;
    expect(t.state().exporting).toBe(false);
    expect(t.closed).toEqual([false]);
    expect(t.sent('record_discard')).toEqual([{ session: 1 }]);
  });

  it('shows the export\'s progress, cancels it by its number, and takes the cancel as no failure', async () => {
    let finish: (value: unknown) => void = () => undefined;
    const t = setUp({ record_copy: () => new Promise((resolve) => (finish = resolve)) });
    await t.control.start();
    await t.control.stop();
    t.control.exportProgress({ id: 3, done: 0.5 }); // nothing runs yet: a late report
    expect(t.state().exportProgress).toBeNull();
    const copying = t.control.copy();
    t.control.exportProgress({ id: 4, done: 0.25 });
    expect(t.state().exportProgress).toEqual({ id: 4, done: 0.25 });
    t.control.cancelExport();
    expect(t.sent('record_export_cancel')).toEqual([{ id: 4 }]);
    finish(new Error('The export was cancelled.'));
    await copying;
    expect(t.errors).toEqual([]);
    expect([t.state().exporting, t.state().exportProgress, t.state().phase]).toEqual([false, null, 'done']);
    expect(t.closed).toEqual([]);
  });

  it('takes the host\'s trim range, and seeks only for a time the host could read', async () => {
    const t = setUp({
      record_trim: () => ({ start: 0, end: 0.05 }),
      record_clock: (args) => (args.text === '1:05' ? 4 : null),
    });
    await t.control.start();
    await t.control.stop();
    await t.control.commitTrim({ start: 0, end: 0.01 });
    expect(t.state().trim).toEqual({ start: 0, end: 0.05 });
    await t.control.commitTime('75');
    expect(t.state().position).toBe(0);
    await t.control.commitTime('1:05');
    expect(t.state().position).toBe(4);
  });
});

describe('recording control: one stop per take', () => {
  const sealed = { ok: true, seconds: 5.3, path: '/tmp/r.mp4', sealed: true, failure: null };
  // What the host answers a stop that finds no recording (the first stop took it).
  const nothing = { ok: false, seconds: 0, path: '/tmp/r.mp4', sealed: false, failure: null };
  type Setup = ReturnType<typeof setUp>;

  it.each([
    { name: 'a second Stop 120 ms after the first', more: (t: Setup) => [t.control.stop()] },
    { name: 'a watchdog round that finds the recording failed', more: (t: Setup) => [t.control.watch()] },
    {
      name: 'four stops at once from the watchdog and the button',
      more: (t: Setup) => [t.control.watch(), t.control.stop(), t.control.watch(), t.control.stop()],
    },
  ])('$name while the stop is under way sends no other stop, and the sealed take is kept', async ({ more }) => {
    let seal: (value: unknown) => void = () => undefined;
    const first = new Promise((resolve) => (seal = resolve));
    let stops = 0;
    // Any later stop finds no recording, and its answer comes after the first one's.
    const t = setUp({
      record_stop: () => (++stops === 1 ? first : first.then(() => nothing)),
      record_status: () => ({ live: true, frames: 30, elapsed: 5, failed: true }),
    });
    await t.control.start();
    const stopping = t.control.stop();
    await settle();
    const others = more(t);
    await settle();
    seal(sealed);
    await Promise.all([stopping, ...others]);
    await settle();
    expect(t.sent('record_stop')).toHaveLength(1);
    expect(t.state().phase).toBe('done');
    expect(t.state().result).toEqual(sealed);
    expect(t.errors).toEqual([]);
  });

  it('a Stop that comes after the take was sealed leaves it offered', async () => {
    let stops = 0;
    const t = setUp({ record_stop: () => (++stops === 1 ? sealed : nothing) });
    await t.control.start();
    await t.control.stop();
    await t.control.stop();
    expect(t.state().phase).toBe('done');
    expect(t.state().result).toEqual(sealed);
    expect(t.errors).toEqual([]);
  });
});

describe('recording control: status watchdog', () => {
  it.each([
    {
      name: 'a failed recording is stopped, and the stop\'s own answer says why',
      status: { live: true, frames: 30, elapsed: 1, failed: true },
      after: 1000,
      stop: [{ session: 1, frontMs: 100, lastSeq: 0 }],
      phase: 'done',
      error: null,
    },
    {
      name: 'no frame 5 s after the start gives up with the session only',
      status: { live: true, frames: 0, elapsed: 5, failed: false },
      after: 5000,
      stop: [{ session: 1 }],
      phase: 'ready',
      error: 'The screen could not be captured.',
    },
    { name: 'no frame yet after 4 s waits', status: { live: true, frames: 0, elapsed: 4, failed: false }, after: 4000, stop: [], phase: 'recording', error: null },
    { name: 'sound the recording goes on without is noted', status: { live: true, frames: 30, elapsed: 1, failed: false, soundNote: 'system' }, after: 1000, stop: [], phase: 'recording', error: null, soundNote: 'system' },
    { name: 'a recording the host does not hold is left alone', status: { live: false, frames: 0, elapsed: 0, failed: true }, after: 9000, stop: [], phase: 'recording', error: null },
    {
      name: 'a picture that leaves the overlay out is noted, so the clock may sit in the hole',
      status: { live: true, frames: 30, elapsed: 1, failed: false, overlayLeftOut: true },
      after: 1000,
      stop: [],
      phase: 'recording',
      error: null,
      overlayLeftOut: true,
    },
  ])('$name', async ({ status, after, stop, phase, error, ...rest }) => {
    const t = setUp({ record_status: () => status });
    await t.control.start();
    t.control.watchFrom(0);
    t.clock.wall = after;
    await t.control.watch();
    expect(t.sent('record_stop')).toEqual(stop);
    expect(t.state().phase).toBe(phase);
    expect(t.errors.map((e) => e?.text ?? null)).toEqual(error ? [error] : []);
    expect(t.state().soundNote).toBe('soundNote' in rest ? rest.soundNote : null);
    expect(t.state().overlayLeftOut).toBe('overlayLeftOut' in rest ? rest.overlayLeftOut : false);
  });
});
