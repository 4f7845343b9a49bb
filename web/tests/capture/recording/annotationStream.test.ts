import { describe, expect, it } from 'vitest';
import { AnnotationStream, type StreamClock } from '../../../views/capture/recording/annotationStream';
import { probesForStart, takeClockProbes } from '../../../views/capture/recording/clockProbes';
import { fakeSend } from '../../support/fake-send';
import { penRecord, shapeRecord, textRecord } from '../../support/mark-records';

/** A clock the test moves by hand; timers fire when their time is reached. */
function manualClock() {
  let time = 1000;
  let next = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  const clock: StreamClock = {
    now: () => time,
    set: (run, ms) => {
      next += 1;
      timers.set(next, { at: time + ms, run });
      return next;
    },
    clear: (id) => void timers.delete(id as number),
  };
  const advance = (ms: number): void => {
    time += ms;
    for (const [id, timer] of [...timers].sort((a, b) => a[1].at - b[1].at)) {
      if (timer.at <= time) {
        timers.delete(id);
        timer.run();
      }
    }
  };
  return { clock, advance };
}

interface Call {
  command: string;
  args: Record<string, unknown>;
}

/** A host that answers `record_begin` with the next ids and fails the commands it is told to. */
function fakeHost(options: { fail?: (call: Call) => boolean; firstId?: number } = {}) {
  const calls: Call[] = [];
  const failures: string[] = [];
  let nextId = options.firstId ?? 1;
  const send = fakeSend(async (command, args) => {
    const call = { command, args };
    calls.push(call);
    await Promise.resolve();
    if (options.fail?.(call)) throw new Error(`${command} refused`);
    if (command === 'record_begin') return [nextId++];
    return null;
  });
  return { calls, failures, send, onFailure: (message: string) => failures.push(message) };
}

function setUp(options: Parameters<typeof fakeHost>[0] = {}) {
  const host = fakeHost(options);
  const { clock, advance } = manualClock();
  const stream = new AnnotationStream(host.send, host.onFailure, clock);
  stream.reset(1);
  return { stream, host, advance };
}

/** The commands sent, without the acknowledgements, as "command:id". */
function changes(calls: Call[]): string[] {
  return calls
    .filter((call) => call.command !== 'record_report')
    .map((call) => (call.args.id === undefined ? call.command : `${call.command}:${String(call.args.id)}`));
}

describe('annotation stream ordering and merging', () => {
  it.each([
    {
      name: 'a grow held in the frame goes out before a begin of another mark',
      run: (s: AnnotationStream, a: object, b: object) => {
        s.grow(a, [{ x: 1, y: 1 }]);
        s.begin(b, shapeRecord());
      },
      sent: ['record_begin', 'record_grow:1', 'record_begin'],
    },
    {
      name: 'moves of one mark in one frame add up to one shift',
      run: (s: AnnotationStream, a: object) => {
        s.shift(a, 3, 1);
        s.shift(a, 2, -4);
      },
      sent: ['record_begin', 'record_shift:1'],
    },
    {
      name: 'moves that cancel out send nothing (a zero move would read as an undo boundary)',
      run: (s: AnnotationStream, a: object) => {
        s.shift(a, 3, 0);
        s.shift(a, -3, 0);
      },
      sent: ['record_begin'],
    },
    {
      name: 'changes are sent by time, categories in order for equal times',
      run: (s: AnnotationStream, a: object, b: object, advance: (ms: number) => void) => {
        s.restyle(a, { color: 'ff0000' });
        advance(5);
        s.reshape(b, shapeRecord({ x: 2 }));
        s.grow(b, [{ x: 1, y: 1 }]);
      },
      sent: ['record_begin', 'record_begin', 'record_restyle:1', 'record_grow:2', 'record_reshape:2'],
      both: true,
    },
  ])('$name', async ({ run, sent, both }) => {
    const { stream, host, advance } = setUp();
    const a = {};
    const b = {};
    stream.begin(a, penRecord());
    if (both) stream.begin(b, shapeRecord());
    run(stream, a, b, advance);
    await stream.flush();
    expect(changes(host.calls)).toEqual(sent);
  });

  it('holds a frame, merges samples and style keys with the first time, and keeps only the newest shape', async () => {
    const { stream, host, advance } = setUp();
    const mark = {};
    stream.frame(25);
    stream.begin(mark, penRecord());
    await stream.flush();
    host.calls.length = 0;
    stream.grow(mark, [{ x: 1, y: 1 }]);
    stream.restyle(mark, { color: 'ff0000', stroke: 2 });
    advance(20);
    stream.grow(mark, [{ x: 2, y: 2 }]);
    stream.restyle(mark, { stroke: 4 });
    stream.reshape(mark, penRecord({ stroke: 1 }));
    stream.reshape(mark, penRecord({ stroke: 2 }));
    expect(host.calls).toEqual([]);
    advance(20); // 40 ms after the first held change: one frame at 25 fps has passed
    await stream.flush();
    const sent = host.calls.filter((call) => call.command !== 'record_report');
    expect(sent.map((call) => call.command)).toEqual(['record_grow', 'record_restyle', 'record_reshape']);
    expect(sent[0]!.args).toMatchObject({ frontMs: 1000, samples: [{ x: 1, y: 1 }, { x: 2, y: 2 }], id: 1 });
    expect(sent[1]!.args).toMatchObject({ frontMs: 1000, style: { color: 'ff0000', stroke: 4 } });
    expect(sent[2]!.args).toMatchObject({ frontMs: 1020, mark: { kind: 'pen', stroke: 2 } });
  });

  it('merges changes while a command is in flight, so a slow host gets the newest shape, not a backlog', async () => {
    // A host that answers only when the test lets it: a loaded machine where each round trip outlasts a frame.
    const calls: Call[] = [];
    const answers: (() => void)[] = [];
    const send = fakeSend(async (command, args) => {
      calls.push({ command, args });
      await new Promise<void>((answer) => answers.push(answer));
      return command === 'record_begin' ? [1] : null;
    });
    const { clock, advance } = manualClock();
    const stream = new AnnotationStream(send, () => undefined, clock);
    stream.reset(1);
    const mark = {};
    stream.begin(mark, shapeRecord({ width: 0 }));
    for (let w = 1; w <= 5; w += 1) {
      stream.reshape(mark, shapeRecord({ width: w }));
      advance(40);
    }
    const settle = async (): Promise<void> => {
      for (let round = 0; round < 20; round += 1) {
        answers.splice(0).forEach((answer) => answer());
        await new Promise((tick) => setTimeout(tick, 0));
      }
    };
    await settle();
    const reshapes = calls.filter((call) => call.command === 'record_reshape');
    expect(reshapes.map((call) => call.args.mark)).toEqual([shapeRecord({ width: 5 })]);
    expect(reshapes[0]!.args.frontMs).toBe(1160);
    // Once idle, the next frame's change goes out after one frame again.
    stream.reshape(mark, shapeRecord({ width: 6 }));
    advance(40);
    await settle();
    expect(calls.filter((call) => call.command === 'record_reshape')).toHaveLength(2);
  });

  it('acknowledges every accepted command in order, so stop carries the count the host heard', async () => {
    const { stream, host } = setUp();
    const mark = {};
    stream.begin(mark, penRecord());
    stream.grow(mark, [{ x: 1, y: 1 }]);
    await stream.flush();
    expect(host.calls.map((call) => `${call.command}${call.args.sent ?? ''}`)).toEqual([
      'record_begin',
      'record_report1',
      'record_grow',
      'record_report2',
    ]);
    expect(stream.sent()).toBe(2);
  });

  it('counts a failed acknowledgement as a failure and leaves the count', async () => {
    const { stream, host } = setUp({ fail: (call) => call.command === 'record_report' && call.args.sent === 2 });
    const mark = {};
    stream.begin(mark, penRecord());
    stream.shift(mark, 1, 0);
    stream.shift({}, 1, 0); // never begun: nothing to address
    await stream.flush();
    expect(stream.sent()).toBe(1);
    expect(host.failures).toEqual(['record_report refused']);
  });

  it('copies what it holds, so later edits of the caller do not reach the host', async () => {
    const { stream, host } = setUp();
    const payload = shapeRecord({ x: 1 });
    stream.begin({}, payload);
    payload.x = 99;
    await stream.flush();
    expect(host.calls[0]!.args.mark).toEqual(shapeRecord({ x: 1 }));
  });
});

describe('annotation stream ids and resets', () => {
  it('numbers the opening marks by layer and addresses the last id of a mark', async () => {
    const { stream, host } = setUp();
    const [a, b, c] = [{}, {}, {}];
    stream.adopt(1, [
      { mark: a, layers: 1 },
      { mark: b, layers: 3 },
      { mark: c, layers: 1 },
    ]);
    stream.shift(a, 1, 0);
    stream.shift(b, 1, 0);
    stream.shift(c, 1, 0);
    stream.remove(b);
    await stream.flush();
    expect(changes(host.calls)).toEqual([
      'record_shift:1',
      'record_shift:4',
      'record_shift:5',
      'record_delete:4',
      'record_delete:3',
      'record_delete:2',
    ]);
  });

  it('carries ids to the object that replaces a mark; a failed begin leaves the mark silent', async () => {
    const { stream, host } = setUp({ fail: (call) => call.command === 'record_begin' && call.args.mark !== undefined && (call.args.mark as { kind: string }).kind === 'pen' });
    const [old, replaced, bad] = [{}, {}, {}];
    stream.begin(old, shapeRecord());
    stream.begin(bad, penRecord());
    stream.carry(old, replaced);
    stream.reshape(replaced, shapeRecord({ x: 5 }));
    stream.shift(bad, 4, 4);
    stream.remove(bad);
    await stream.flush();
    expect(changes(host.calls)).toEqual(['record_begin', 'record_begin', 'record_reshape:1']);
    expect(host.failures).toEqual(['record_begin refused']);
  });

  it('ignores an older reset; a repeated reset drops everything queued and its failures', async () => {
    const host = fakeHost({ fail: () => true });
    const { clock } = manualClock();
    const stream = new AnnotationStream(host.send, host.onFailure, clock);
    stream.reset(5);
    stream.reset(4);
    stream.begin({}, shapeRecord());
    expect(host.calls[0]?.args.session ?? 5).toBe(5);
    stream.reset(5);
    await stream.flush();
    expect(host.calls).toEqual([]);
    expect(host.failures).toEqual([]);
    expect(stream.sent()).toBe(0);
  });

  it('begins a text only once it has text, then reshapes it', async () => {
    const { stream, host, advance } = setUp();
    const text = {};
    stream.text(text, { full: textRecord({ x: 0 }), blank: true });
    advance(40);
    stream.text(text, { full: textRecord({ x: 1 }), blank: false });
    advance(40);
    stream.text(text, { full: textRecord({ x: 2 }), blank: false });
    await stream.flush();
    expect(changes(host.calls)).toEqual(['record_begin', 'record_reshape:1']);
    expect(host.calls.find((call) => call.command === 'record_reshape')!.args.mark).toEqual(textRecord({ x: 2 }));
  });
});

describe('annotation stream undo groups and cancel', () => {
  it('sends a boundary before the first change after a history step', async () => {
    const { stream, host } = setUp();
    const mark = {};
    stream.boundary();
    stream.begin(mark, shapeRecord());
    stream.shift(mark, 2, 0);
    await stream.flush();
    expect(changes(host.calls)).toEqual(['record_shift:0', 'record_begin', 'record_shift:1']);
    expect(host.calls[0]!.args).toMatchObject({ dx: 0, dy: 0 });
  });

  it.each([
    { name: 'a mark alone in its new group is taken back by one undo', shared: false, lost: false, sent: ['record_undo'], whole: true },
    { name: 'a mark in a group another mark touched is deleted id by id', shared: true, lost: false, sent: ['record_delete:2'], whole: false },
    { name: 'after a lost boundary the mark is deleted', shared: false, lost: true, sent: ['record_delete:2'], whole: false },
  ])('$name', async ({ shared, lost, sent, whole }) => {
    const { stream, host } = setUp({ fail: (call) => lost && call.command === 'record_shift' && call.args.id === 0 });
    const other = {};
    stream.begin(other, shapeRecord());
    await stream.flush();
    const mark = {};
    stream.boundary();
    stream.begin(mark, shapeRecord());
    if (shared) stream.shift(other, 5, 0);
    await stream.flush();
    const before = host.calls.length;
    expect(stream.cancel(mark)).toBe(whole);
    await stream.flush();
    expect(changes(host.calls.slice(before))).toEqual(sent);
  });

  it('cancels a mark never begun without sending anything', async () => {
    const { stream, host } = setUp();
    expect(stream.cancel({})).toBe(true);
    await stream.flush();
    expect(host.calls).toEqual([]);
  });

  it('an undo shares the group, so a later cancel deletes', async () => {
    const { stream, host } = setUp();
    const mark = {};
    stream.boundary();
    stream.begin(mark, shapeRecord());
    stream.undo();
    expect(stream.cancel(mark)).toBe(false);
    await stream.flush();
    expect(changes(host.calls)).toEqual(['record_shift:0', 'record_begin', 'record_undo', 'record_delete:1']);
  });
});

describe('clock probes', () => {
  it('takes five rounds one after another and skips failed ones', async () => {
    let time = 0;
    let round = 0;
    const send = fakeSend(async (_command, args) => {
      round += 1;
      time += 2;
      if (round === 3) throw new Error('lost');
      return { frontBeforeMs: args.frontBeforeMs, nativeSec: round / 10 };
    });
    const probes = await takeClockProbes(send, () => time);
    expect(probes).toEqual([
      { frontBeforeMs: 0, frontAfterMs: 2, nativeSec: 0.1 },
      { frontBeforeMs: 2, frontAfterMs: 4, nativeSec: 0.2 },
      { frontBeforeMs: 6, frontAfterMs: 8, nativeSec: 0.4 },
      { frontBeforeMs: 8, frontAfterMs: 10, nativeSec: 0.5 },
    ]);
  });

  it('a start goes on with the probes it has at the limit, and waits for a first one when it has none', async () => {
    const answers: ((value: unknown) => void)[] = [];
    const send = fakeSend(() => new Promise((resolve) => answers.push(resolve)));
    let passLimit: () => void = () => undefined;
    const wait = (): Promise<void> => new Promise((resolve) => (passLimit = resolve));
    let result: unknown = null;
    void probesForStart(send, () => 7, wait).then((probes) => (result = probes));
    passLimit();
    await Promise.resolve();
    await Promise.resolve();
    expect(result).toBeNull(); // no probe yet: the start does not go on with an empty list
    answers[0]!({ nativeSec: 3 });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(result).toEqual([{ frontBeforeMs: 7, frontAfterMs: 7, nativeSec: 3 }]);
  });

  it('a start whose rounds all fail goes on with an empty list', async () => {
    const probes = await probesForStart(() => Promise.reject(new Error('no host')), () => 0, () => new Promise(() => undefined));
    expect(probes).toEqual([]);
  });
});
