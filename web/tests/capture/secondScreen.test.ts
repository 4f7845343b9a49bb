import { afterEach, describe, expect, it } from 'vitest';
import type { Rect } from '../../views/capture/geometry';
import {
  chooseSecondScreen,
  readMonitors,
  SecondScreenSpan,
  secondScreenDetail,
  shadePlates,
  spanFromReply,
  type SpanState,
} from '../../views/capture/secondScreen';
import { stageLayout, type StageLayoutInput } from '../../views/capture/stageLayout';
import { createFakeBridge, removeBridge, settle, shellMonitor, type FakeBridge } from '../support/fake-bridge';

afterEach(removeBridge);

const main: Rect = { x: 0, y: 0, width: 1920, height: 1080 };

describe('choosing the second screen', () => {
  const cases: { name: string; monitors: Rect[]; chosen: Rect | null }[] = [
    { name: 'none beside the captured screen', monitors: [main], chosen: null },
    {
      name: 'none for a record within 1 px of the captured screen',
      monitors: [main, { x: 1, y: 1, width: 1919, height: 1081 }],
      chosen: null,
    },
    {
      name: 'a monitor 2 px off in one value',
      monitors: [main, { x: 0, y: 0, width: 1920, height: 1082 }],
      chosen: { x: 0, y: 0, width: 1920, height: 1082 },
    },
    {
      name: 'the largest other monitor',
      monitors: [{ x: -1280, y: 0, width: 1280, height: 1024 }, main, { x: 1920, y: -300, width: 2560, height: 1440 }],
      chosen: { x: 1920, y: -300, width: 2560, height: 1440 },
    },
    {
      name: 'the first of equal areas',
      monitors: [main, { x: 1920, y: 0, width: 1080, height: 1920 }, { x: -1920, y: 0, width: 1920, height: 1080 }],
      chosen: { x: 1920, y: 0, width: 1080, height: 1920 },
    },
  ];
  it.each(cases)('picks $name', ({ monitors, chosen }) => {
    expect(chooseSecondScreen(main, monitors)).toEqual(chosen);
  });

  it('picks nothing without a captured screen to tell the others from', () => {
    expect(chooseSecondScreen(null, [main, { x: 1920, y: 0, width: 1920, height: 1080 }])).toBeNull();
  });

  it("reads the shell's monitor records, skipping malformed ones", () => {
    expect(
      readMonitors([shellMonitor(1920, -20, 1280, 1024, 1.5), { position: { x: 0 }, size: {} }, null, 'x']),
    ).toEqual([{ x: 1920, y: -20, width: 1280, height: 1024 }]);
    expect(readMonitors({ monitors: [] })).toEqual([]);
  });
});

describe('the span state from the host', () => {
  const reply = (scale: unknown, second: unknown = { x: 3840, y: 0, width: 2560, height: 1440 }) => ({
    frame: { x: 0, y: 0, width: 6400, height: 2160 },
    captureScreen: { x: 0, y: 0, width: 3840, height: 2160 },
    capture: { x: 0, y: 200, width: 3840, height: 2160 },
    second,
    scale,
  });

  it('divides every rectangle by the scale and names it in the diagnostic', () => {
    const span = spanFromReply(reply(2));
    expect(span).toEqual({
      second: { x: 1920, y: 0, width: 1280, height: 720 },
      origin: { x: 0, y: 100 },
      capture: { width: 1920, height: 1080 },
      frame: { width: 3200, height: 1080 },
      scale: 2,
    });
    expect(secondScreenDetail(span as SpanState)).toBe('scale:2.00 capture:0,100 1920x1080 second:1920,0 1280x720');
  });

  it('takes a scale that is not positive as 1, and no second screen as no span', () => {
    for (const scale of [0, -1, 'wide', undefined]) expect(spanFromReply(reply(scale))?.scale).toBe(1);
    expect(spanFromReply(reply(1, null))).toBeNull();
    expect(spanFromReply(null)).toBeNull();
  });

  it('dims the capture area around the region with plates of positive size only', () => {
    const capture = { width: 100, height: 80 };
    expect(shadePlates({ x: 10, y: 20, width: 30, height: 40 }, capture)).toEqual([
      { x: 0, y: 0, width: 100, height: 20 },
      { x: 0, y: 60, width: 100, height: 20 },
      { x: 0, y: 20, width: 10, height: 40 },
      { x: 40, y: 20, width: 60, height: 40 },
    ]);
    expect(shadePlates({ x: 0, y: 0, width: 100, height: 80 }, capture)).toEqual([]);
  });
});

describe('rows while spanning', () => {
  const base: StageLayoutInput = {
    region: { x: 0, y: 0, width: 1920, height: 1080 },
    committed: true,
    captureSize: { width: 1920, height: 1080 },
    picture: { width: 1920, height: 1080 },
    area: { left: 0, top: 0, right: 1920, bottom: 1080 },
    excludesOverlay: false,
    editor: false,
    longMode: false,
    recordingMode: false,
    recognitionOpen: false,
    toolChosen: false,
    stageError: false,
    noticeHeight: 28,
    span: null,
  };

  it('docks a whole-screen region without a span and puts the rows on the second screen with one', () => {
    const alone = stageLayout(base);
    expect(alone.docked).toBe(true);
    expect(alone.dockDetail).toBe(
      'whole:true noRoom:true exception:true docked:true caps:false span:false sel:1920x1080',
    );

    // The second screen stands left of the captured one, which sits at x 1280 in the window.
    const span: SpanState = {
      second: { x: 0, y: 200, width: 1280, height: 720 },
      origin: { x: 1280, y: 0 },
      capture: { width: 1920, height: 1080 },
      frame: { width: 3200, height: 1080 },
      scale: 1,
    };
    const spanned = stageLayout({ ...base, span });
    expect(spanned.docked).toBe(false);
    expect(spanned.bubble).toBeNull();
    expect(spanned.plates).toEqual([]);
    expect(spanned.menuBounds).toEqual({ left: 0, top: 200, right: 1280, bottom: 920 });
    // In window coordinates the group (toolbar and key hints, 72 px) sits at the bottom of the
    // second screen, 8 px in from its inset bounds; the stage's corner is taken off again.
    expect(spanned.rows.map((row) => row.at)).toEqual([
      { x: 16 - 1280, y: 920 - 16 - 72 },
      { x: 16 - 1280, y: 920 - 16 - 72 + 44 },
    ]);
    expect(spanned.dockDetail).toContain('docked:false caps:false span:true');
  });
});

describe('the span run', () => {
  const second = shellMonitor(1920, 0, 2560, 1440);
  const spanReply = (args: Record<string, unknown>) =>
    args.physical === null
      ? { frame: main, captureScreen: main, capture: main, second: null, scale: 1 }
      : {
          frame: { x: 0, y: 0, width: 4480, height: 1440 },
          captureScreen: main,
          capture: main,
          second: { x: 1920, y: 0, width: 2560, height: 1440 },
          scale: 1,
        };

  function host(overrides: Parameters<typeof createFakeBridge>[0] = {}): FakeBridge {
    const made = createFakeBridge({
      label: 'capture',
      monitors: [shellMonitor(0, 0, 1920, 1080), second],
      ...overrides,
      commands: {
        overlay_capture_screen: () => main,
        span_overlay_to_second_screen: spanReply,
        record_front_stage: () => null,
        ...overrides.commands,
      },
    });
    made.install();
    return made;
  }

  const spanCalls = (bridge: FakeBridge) =>
    bridge.calls.filter((call) => call.command === 'span_overlay_to_second_screen').map((call) => call.args.physical);

  function spanner(): { run: SecondScreenSpan; seen: (SpanState | null)[] } {
    const seen: (SpanState | null)[] = [];
    return { run: new SecondScreenSpan((span) => seen.push(span)), seen };
  }

  it('spans to the other monitor once, records it, and undoes it when no longer wanted', async () => {
    const bridge = host();
    const { run } = spanner();
    await run.update(true, 'caps');
    expect(spanCalls(bridge)).toEqual([[1920, 0, 2560, 1440]]);
    expect(run.current()?.second).toEqual({ x: 1920, y: 0, width: 2560, height: 1440 });
    expect(bridge.calls.find((call) => call.command === 'record_front_stage')?.args).toEqual({
      stage: 'second-screen',
      detail: 'scale:1.00 capture:0,0 1920x1080 second:1920,0 2560x1440',
    });

    await run.update(true, 'caps');
    expect(spanCalls(bridge)).toHaveLength(1);

    await run.update(false, 'caps');
    expect(spanCalls(bridge)).toEqual([[1920, 0, 2560, 1440], null]);
    expect(run.current()).toBeNull();
    await run.update(false, 'caps');
    expect(spanCalls(bridge)).toHaveLength(2);
  });

  it('undoes a span when the capabilities change, then spans again', async () => {
    const bridge = host();
    const { run } = spanner();
    await run.update(true, 'one');
    await run.update(true, 'two');
    expect(spanCalls(bridge)).toEqual([[1920, 0, 2560, 1440], null, [1920, 0, 2560, 1440]]);
  });

  it('falls back to no span with one monitor or failing host calls', async () => {
    const cases: Parameters<typeof host>[0][] = [
      { monitors: [shellMonitor(0, 0, 1920, 1080)] },
      { monitors: () => Promise.reject('no monitors') },
      { commands: { overlay_capture_screen: () => Promise.reject('gone') } },
      { commands: { overlay_capture_screen: () => null } },
    ];
    for (const overrides of cases) {
      const bridge = host(overrides);
      const { run } = spanner();
      await run.update(true, 'caps');
      expect(spanCalls(bridge)).toEqual([]);
      expect(run.current()).toBeNull();
    }
  });

  it('forgets the monitor after a failed span call, so the next run asks again', async () => {
    let fail = true;
    const bridge = host({
      commands: { span_overlay_to_second_screen: (args) => (fail ? Promise.reject('busy') : spanReply(args)) },
    });
    const { run } = spanner();
    await run.update(true, 'caps');
    expect(run.current()).toBeNull();
    fail = false;
    await run.update(true, 'caps');
    expect(spanCalls(bridge)).toHaveLength(2);
    expect(run.current()).not.toBeNull();
  });

  it('does not leave the host spanned when the wish ends while a span call is on its way', async () => {
    let answer: (() => void) | undefined;
    const bridge = host({
      commands: {
        span_overlay_to_second_screen: (args) =>
          args.physical === null
            ? spanReply(args)
            : new Promise((resolve) => {
                answer = () => resolve(spanReply(args));
              }),
      },
    });
    const { run } = spanner();
    const first = run.update(true, 'caps');
    while (!answer) await Promise.resolve();
    // The region stops being the whole screen before the host has answered.
    await run.update(false, 'caps');
    expect(spanCalls(bridge)).toEqual([[1920, 0, 2560, 1440]]);
    answer();
    await first;
    await settle();
    expect(spanCalls(bridge)).toEqual([[1920, 0, 2560, 1440], null]);
    expect(run.current()).toBeNull();
  });

  it('drops the replies of a capture that ended, without telling the host', async () => {
    let answer: (() => void) | undefined;
    const bridge = host({
      commands: {
        span_overlay_to_second_screen: (args) =>
          new Promise((resolve) => {
            answer = () => resolve(spanReply(args));
          }),
      },
    });
    const { run, seen } = spanner();
    const pending = run.update(true, 'caps');
    while (!answer) await Promise.resolve();
    run.forget();
    answer();
    await pending;
    await settle();
    expect(run.current()).toBeNull();
    expect(seen.every((span) => span === null)).toBe(true);
    expect(spanCalls(bridge)).toEqual([[1920, 0, 2560, 1440]]);
  });
});
