import { describe, expect, it } from 'vitest';
import { convertMark } from '../../../views/capture/markup/convert';
import { MarkupEditor, type EditorEnv } from '../../../views/capture/markup/editor';
import { ToolHandlers } from '../../../views/capture/markup/tools';
import type { PageMark } from '../../../views/capture/markup/types';
import { AnnotationStream } from '../../../views/capture/recording/annotationStream';
import { LiveMarks } from '../../../views/capture/recording/liveMarks';
import { FakeClock, settle } from '../markup/fakes';
import { fakeSend } from '../../support/fake-send';

const selection = { x: 0, y: 0, width: 400, height: 300 };

/** The editor with a running recording's stream; `live` switches the recording on and off. */
function rig(answers: { replace?: unknown } = {}) {
  const clock = new FakeClock();
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const state = { live: true };
  let nextId = 1;
  const invoke = async (command: string, args: Record<string, unknown>): Promise<unknown> => {
    calls.push({ command, args });
    await Promise.resolve();
    if (command === 'replace_rectangles' && answers.replace) throw answers.replace;
    return command === 'record_begin' ? [nextId++] : null;
  };
  const env: EditorEnv = {
    stage: () => ({ width: 800, height: 600, boundsWidth: 800, boundsHeight: 600, scale: 1 }),
    selection: () => selection,
    recording: () => state.live,
    openCallout: () => null,
    report: () => undefined,
    marksSent: () => undefined,
    focusWindow: () => undefined,
  };
  const editor = new MarkupEditor(env, invoke, clock);
  const tools = new ToolHandlers(editor);
  const stream = new AnnotationStream(fakeSend(invoke), () => undefined, { now: () => clock.time, set: (run, ms) => clock.set(run, ms), clear: (t) => clock.clear(t as never) });
  stream.reset(1);
  const context = { scale: 1, selection, stageWidth: 800, stageHeight: 600 };
  editor.live = new LiveMarks(stream, {
    live: () => state.live,
    payload: (mark) => convertMark(mark as PageMark, context).at(-1) ?? null,
    textVersion: () => null,
  });
  const stream_ = (): string[] =>
    calls
      .filter((call) => call.command.startsWith('record_') && call.command !== 'record_report')
      .map((call) => `${call.command}:${String(call.args.id ?? (call.args.mark as { kind?: string } | undefined)?.kind ?? '')}`);
  return { editor, tools, stream, state, clock, calls, sent: stream_ };
}

describe('the mark-up editor feeding a running recording', () => {
  it('streams a rectangle while it is dragged out and gives its ids to the finished mark', async () => {
    const r = rig();
    r.editor.chooseTool('rect');
    r.tools.pointerDown({ x: 10, y: 10 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 12, y: 12 }, false); // below 4 units: not yet streamed
    r.tools.pointerMove({ x: 60, y: 50 }, false);
    r.tools.pointerMove({ x: 100, y: 80 }, false);
    r.tools.pointerUp();
    await settle();
    await r.stream.flush();
    // The drag's last box and the finished shape, both on the mark's id.
    expect(r.sent()).toEqual(['record_shift:0', 'record_begin:shape', 'record_reshape:1', 'record_reshape:1']);
    const reshape = r.calls.filter((call) => call.command === 'record_reshape').at(-1)!;
    expect(reshape.args.mark).toMatchObject({ kind: 'shape', x: 10, y: 10, width: 90, height: 70 });
    // One undo on the page is one undo in the recording.
    r.editor.undoMarks();
    await r.stream.flush();
    expect(r.sent().at(-1)).toBe('record_undo:');
  });

  it('begins a pen stroke with its first points and grows it with the new ones', async () => {
    const r = rig();
    r.editor.chooseTool('pen');
    r.tools.pointerDown({ x: 20, y: 20 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 40, y: 20 }, false);
    r.tools.pointerMove({ x: 60, y: 20 }, false);
    r.clock.advance(40);
    r.tools.pointerUp();
    await settle();
    await r.stream.flush();
    expect(r.sent()).toEqual(['record_shift:0', 'record_begin:pen', 'record_grow:1', 'record_reshape:1']);
    const grow = r.calls.find((call) => call.command === 'record_grow')!;
    expect((grow.args.samples as { x: number }[]).at(-1)).toMatchObject({ x: 60, y: 20 });
  });

  it.each(['poly', 'curve'] as const)('streams a %s line from its second point and gives its id to the finished mark', async (lineMode) => {
    const r = rig();
    r.editor.chooseTool('arrow');
    r.editor.setOptions({ lineMode });
    const press = (x: number, y: number, double = false) => r.tools.pointerDown({ x, y }, { shift: false, double });
    press(10, 10); // one point: nothing to show yet
    await settle();
    expect(r.sent()).toEqual([]);
    press(60, 10);
    press(60, 60);
    press(60, 60, true);
    await settle();
    await r.stream.flush();
    expect(r.sent()).toEqual(['record_shift:0', 'record_begin:line', 'record_reshape:1', 'record_reshape:1']);
    const last = r.calls.filter((call) => call.command === 'record_reshape').at(-1)!;
    expect((last.args.mark as { points: unknown[] }).points).toHaveLength(3);
  });

  it('takes a line in progress back out of the recording when it is abandoned', async () => {
    const r = rig();
    r.editor.chooseTool('arrow');
    r.editor.setOptions({ lineMode: 'poly' });
    r.tools.pointerDown({ x: 10, y: 10 }, { shift: false, double: false });
    r.tools.pointerDown({ x: 60, y: 10 }, { shift: false, double: false });
    expect(r.tools.cancelLine()).toBe(true);
    await settle();
    await r.stream.flush();
    expect(r.sent()).toEqual(['record_shift:0', 'record_begin:line', 'record_delete:1']);
  });

  it('deletes a mark from the recording when the page deletes it', async () => {
    const r = rig();
    r.editor.chooseTool('rect');
    r.tools.pointerDown({ x: 10, y: 10 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 100, y: 80 }, false);
    r.tools.pointerUp();
    await settle();
    expect(r.tools.deleteSelectedMark({ marking: true, recognitionOpen: false })).toBe(true);
    await r.stream.flush();
    expect(r.sent().slice(-2)).toEqual(['record_shift:0', 'record_delete:1']);
  });

  it('takes a refused pen stroke back out of the recording as a whole', async () => {
    const r = rig({ replace: 'Stroke width is from 1 to 50.' });
    r.editor.chooseTool('pen');
    r.tools.pointerDown({ x: 20, y: 20 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 60, y: 20 }, false);
    r.tools.pointerUp();
    await settle();
    await r.stream.flush();
    expect(r.sent().at(-1)).toBe('record_undo:');
    expect(r.editor.canUndo()).toBe(false);
  });

  it('sends nothing while no recording runs', async () => {
    const r = rig();
    r.state.live = false;
    r.editor.chooseTool('rect');
    r.tools.pointerDown({ x: 10, y: 10 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 100, y: 80 }, false);
    r.tools.pointerUp();
    await settle();
    r.editor.undoMarks();
    await r.stream.flush();
    expect(r.sent()).toEqual([]);
  });
});
