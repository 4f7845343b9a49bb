import { beforeEach, describe, expect, it, onTestFinished } from 'vitest';
import { setCanvasFactory } from '../../../views/capture/markup/canvases';
import { MarkupEditor, type EditorEnv } from '../../../views/capture/markup/editor';
import { emptyHistory, historyReducer } from '../../../views/capture/markup/history';
import { Restyler } from '../../../views/capture/markup/restyle';
import { ToolHandlers } from '../../../views/capture/markup/tools';
import type { PageMark, ShapeMark } from '../../../views/capture/markup/types';
import { FakeClock, fakeCanvasFactory, settle } from './fakes';

const selection = { x: 0, y: 0, width: 400, height: 300 };

interface Rig {
  editor: MarkupEditor;
  tools: ToolHandlers;
  restyler: Restyler;
  clock: FakeClock;
  calls: { command: string; args: Record<string, unknown> }[];
  reports: unknown[];
  /** Answers for the next calls of a command, in order; then success. */
  answers: Map<string, unknown[]>;
}

function rig(): Rig {
  const clock = new FakeClock();
  const calls: Rig['calls'] = [];
  const reports: unknown[] = [];
  const answers = new Map<string, unknown[]>();
  const env: EditorEnv = {
    stage: () => ({ width: 800, height: 600, boundsWidth: 800, boundsHeight: 600, scale: 1 }),
    selection: () => selection,
    recording: () => false,
    openCallout: () => null,
    report: (failure) => reports.push(failure),
    marksSent: () => undefined,
    focusWindow: () => undefined,
  };
  const invoke = (command: string, args: Record<string, unknown>): Promise<unknown> => {
    calls.push({ command, args });
    const queue = answers.get(command);
    const answer = queue?.shift();
    return answer instanceof Error || typeof answer === 'string' ? Promise.reject(answer) : Promise.resolve(null);
  };
  const editor = new MarkupEditor(env, invoke, clock);
  const tools = new ToolHandlers(editor);
  return { editor, tools, restyler: new Restyler(editor, tools), clock, calls, reports, answers };
}

const sent = (r: Rig) => r.calls.filter((call) => call.command === 'replace_rectangles');

function drawBox(r: Rig, tool: 'rect' | 'pen' | 'erase' | 'cover', from: readonly [number, number], to: readonly [number, number], shift = false): void {
  r.editor.chooseTool(tool);
  r.tools.pointerDown({ x: from[0], y: from[1] }, { shift, double: false });
  r.tools.pointerMove({ x: to[0], y: to[1] }, shift);
  r.tools.pointerUp();
}

describe('history reducer', () => {
  const a = { kind: 'step' } as PageMark;
  it('pushes once per burst and not at all for an unchanged drag', () => {
    let state = historyReducer({ ...emptyHistory, marks: [a] }, { type: 'coalesce' });
    state = historyReducer(state, { type: 'coalesce' });
    expect(state.undo).toHaveLength(1);
    state = historyReducer(state, { type: 'end-burst' });
    state = historyReducer(state, { type: 'coalesce' });
    expect(state.undo).toHaveLength(2);
    const before = state.version;
    expect(historyReducer(state, { type: 'drag-end', snapshot: [...state.marks] }).version).toBe(before);
  });

  it('moves whole lists between the stacks on undo and redo and selects the last mark', () => {
    let state = historyReducer({ ...emptyHistory, marks: [a] }, { type: 'push' });
    state = historyReducer(state, { type: 'set', marks: [a, a], selected: 0 });
    state = historyReducer(state, { type: 'undo' });
    expect(state).toMatchObject({ marks: [a], selected: 0, redo: [[a, a]] });
    state = historyReducer(state, { type: 'redo' });
    expect(state).toMatchObject({ marks: [a, a], selected: 1, undo: [[a]], redo: [] });
  });
});

describe('markup editor', () => {
  let r: Rig;
  beforeEach(() => {
    r = rig();
  });

  // The same width again (a typed width left with Enter) is no change: no undo step that undoes nothing.
  it.each([
    [300, 6, 1],
    [500, 6, 2],
    [500, 4, 1],
  ])('two option changes %i ms apart, to 4 and then %i, make %i undo steps', async (gap, second, steps) => {
    drawBox(r, 'rect', [10, 10], [100, 80]);
    await settle();
    const base = r.editor.snapshot().history.undo.length;
    r.restyler.setStrokeWidth(4);
    r.clock.advance(gap);
    r.restyler.setStrokeWidth(second);
    expect(r.editor.snapshot().history.undo.length - base).toBe(steps);
    expect((r.editor.marks[0] as ShapeMark).stroke).toBe(second);
    r.editor.undoMarks();
    expect((r.editor.marks[0] as ShapeMark).stroke).toBe(steps === 1 ? 2 : 4);
  });

  it('adds a shape through the host and undoes it there with the reason "undo"', async () => {
    drawBox(r, 'rect', [10, 10], [100, 80]);
    await settle();
    expect(r.calls[0]).toMatchObject({ command: 'add_rectangle', args: { x: 10, y: 10, width: 90, height: 70, stageWidth: 800, color: 'e15a4a', stroke: 2, shape: 'rect' } });
    expect(r.editor.marks).toHaveLength(1);
    r.editor.undoMarks();
    await settle();
    expect(r.editor.marks).toHaveLength(0);
    expect(sent(r).at(-1)!.args).toMatchObject({ marks: [], reason: 'undo' });
    r.editor.redoMarks();
    await settle();
    expect(sent(r).at(-1)!.args).toMatchObject({ reason: 'redo' });
    expect(r.editor.marks).toHaveLength(1);
  });

  it('leaves a refused shape off the page and drops its undo step', async () => {
    r.answers.set('add_rectangle', ['Pick a color.']);
    drawBox(r, 'rect', [10, 10], [100, 80]);
    await settle();
    expect(r.editor.marks).toHaveLength(0);
    expect(r.editor.canUndo()).toBe(false);
    expect(r.reports).toEqual(['Pick a color.']);
  });

  it.each([
    ['rect', [10, 10], [13, 30], 0],
    ['rect', [10, 10], [14, 14], 1],
    ['pen', [10, 10], [13, 30], 0],
    ['pen', [10, 10], [14, 14], 1],
    ['cover', [10, 10], [30, 13], 0],
    ['cover', [10, 10], [14, 14], 1],
  ] as const)('a %s box from %j to %j adds %i marks', async (tool, from, to, count) => {
    if (tool === 'pen') r.editor.setOptions({ penKind: 'box' });
    drawBox(r, tool, from, to);
    await settle();
    expect(r.editor.marks).toHaveLength(count);
  });

  it('adds an erase rectangle of 2 by 2 only when it reaches the picture or hides a mark', async () => {
    r.editor.setOptions({ eraseOriginal: false });
    drawBox(r, 'erase', [10, 10], [40, 40]);
    expect(r.editor.marks).toHaveLength(0);
    r.editor.setOptions({ eraseOriginal: true });
    drawBox(r, 'erase', [10, 10], [11, 30]);
    expect(r.editor.marks).toHaveLength(0);
    drawBox(r, 'erase', [10, 10], [12, 12]);
    expect(r.editor.marks).toMatchObject([{ kind: 'erase', original: true, width: 2, height: 2 }]);
  });

  it('draws a Shift square as a circle with the ellipse kind, clipped to the selection', () => {
    r.editor.setOptions({ shapeKind: 'ellipse' });
    r.editor.chooseTool('rect');
    r.tools.pointerDown({ x: 380, y: 10 }, { shift: true, double: false });
    r.tools.pointerMove({ x: 450, y: 60 }, true);
    expect(r.editor.snapshot().draft).toMatchObject({ shape: 'circle', box: { x: 380, y: 10, width: 20, height: 20 } });
  });

  it('numbers steps one above the highest and stops number changes at 1 and 999', async () => {
    r.editor.chooseTool('step');
    for (const x of [20, 80, 140]) r.tools.pointerDown({ x, y: 100 }, { shift: false, double: false });
    r.editor.setMarks(r.editor.marks.map((m, i) => (i === 2 && m.kind === 'step' ? { ...m, n: 5 } : m)));
    r.tools.pointerDown({ x: 200, y: 100 }, { shift: false, double: false });
    expect(r.editor.marks.map((m) => (m.kind === 'step' ? m.n : 0))).toEqual([1, 2, 5, 6]);
    r.restyler.stepNumber(0, -1);
    expect(r.editor.marks[0]).toMatchObject({ n: 1 });
    r.editor.setMarks(r.editor.marks.map((m, i) => (i === 0 && m.kind === 'step' ? { ...m, n: 999 } : m)));
    r.restyler.stepNumber(0, 1);
    expect(r.editor.marks[0]).toMatchObject({ n: 999 });
  });

  it('removes a text left empty without leaving an undo step', () => {
    r.editor.chooseTool('text');
    r.tools.pointerDown({ x: 20, y: 20 }, { shift: false, double: false });
    expect(r.editor.marks).toHaveLength(1);
    r.editor.chooseTool('rect');
    expect(r.editor.marks).toHaveLength(0);
    expect(r.editor.canUndo()).toBe(false);
  });

  it.each([
    ['line', [false], 1],
    ['poly', [false, false], 0],
    ['poly', [false, true], 1],
  ] as const)('in mode %s the presses %j after the first complete %i lines', (mode, doubles, lines) => {
    r.editor.setOptions({ lineMode: mode });
    r.editor.chooseTool('arrow');
    r.tools.pointerDown({ x: 10, y: 10 }, { shift: false, double: false });
    r.tools.pointerDown({ x: 11, y: 11 }, { shift: false, double: false });
    expect(r.editor.snapshot().line?.points).toHaveLength(1);
    doubles.forEach((double, i) => r.tools.pointerDown({ x: 100, y: 20 + (double ? 0 : i) }, { shift: false, double }));
    expect(r.editor.marks.filter((m) => m.kind === 'line')).toHaveLength(lines);
  });

  it('refuses undo while a pen stroke or a handle drag is in progress', async () => {
    drawBox(r, 'rect', [10, 10], [100, 80]);
    await settle();
    r.tools.handlePress(0, 'e', { x: 100, y: 40 });
    r.editor.undoMarks();
    expect(r.editor.marks).toHaveLength(1);
    r.tools.pointerUp();
    r.editor.chooseTool('pen');
    r.tools.pointerDown({ x: 200, y: 200 }, { shift: false, double: false });
    r.editor.undoMarks();
    expect(r.editor.marks).toHaveLength(1);
  });

  it('sends the same list again 120 ms after "The clipboard is busy"', async () => {
    r.answers.set('replace_rectangles', ['The clipboard is busy. Try again.']);
    const done = r.editor.syncMarks('draw');
    await settle();
    expect(sent(r)).toHaveLength(1);
    r.clock.advance(119);
    await settle();
    expect(sent(r)).toHaveLength(1);
    r.clock.advance(1);
    await settle();
    await done;
    expect(sent(r)).toHaveLength(2);
    expect(sent(r)[1]!.args).toEqual(sent(r)[0]!.args);
  });

  it('passes on any other failure without a retry', async () => {
    r.answers.set('replace_rectangles', ['boom']);
    await expect(r.editor.syncMarks('draw')).rejects.toBe('boom');
    expect(sent(r)).toHaveLength(1);
  });

  it('rolls back a pen stroke the host refused, from the list and from the history', async () => {
    r.answers.set('replace_rectangles', ['Stroke width is from 1 to 50.']);
    r.editor.chooseTool('pen');
    r.tools.pointerDown({ x: 20, y: 20 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 60, y: 20 }, false);
    r.tools.pointerUp();
    await settle();
    expect(r.editor.marks).toHaveLength(0);
    expect(r.editor.canUndo()).toBe(false);
    expect(r.reports).toEqual(['Stroke width is from 1 to 50.']);
    expect(sent(r).at(-1)!.args).toMatchObject({ marks: [], reason: 'draw' });
  });

  it('spaces pen points no further apart than 0.6 of the stroke (at least 2)', () => {
    r.editor.setOptions({ stroke: 10 });
    r.editor.chooseTool('pen');
    r.tools.pointerDown({ x: 0, y: 0 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 30, y: 0 }, false);
    const draft = r.editor.snapshot().draft;
    expect(draft?.kind === 'stroke' ? draft.points.length : 0).toBe(6);
  });

  it('sends later changes after earlier ones, in the order they were made', async () => {
    const order: string[] = [];
    const slow = rig();
    let release: () => void = () => undefined;
    const editor = new MarkupEditor(
      slow.editor.env,
      (_command, args) => {
        order.push('reason' in args ? args.reason : '');
        return order.length === 1 ? new Promise<void>((resolve) => (release = resolve)).then(() => null) : Promise.resolve(null);
      },
      slow.clock,
    );
    const first = editor.syncMarks('draw');
    const second = editor.syncMarks('undo');
    await settle();
    expect(order).toEqual(['draw']);
    release();
    await Promise.all([first, second]);
    expect(order).toEqual(['draw', 'undo']);
  });

  it('flushes a pending delayed send at once', async () => {
    const previous = setCanvasFactory(fakeCanvasFactory().factory);
    onTestFinished(() => void setCanvasFactory(previous));
    r.editor.chooseTool('text');
    r.tools.pointerDown({ x: 20, y: 20 }, { shift: false, double: false });
    r.tools.typeText(0, 'Hi');
    expect(r.clock.pending()).toBeGreaterThan(0);
    await r.editor.flushMarks();
    expect(sent(r)).toHaveLength(1);
    r.clock.advance(500);
    await settle();
    expect(sent(r)).toHaveLength(1);
  });

  it('erases all but the erases that reach the picture, as one undo step', () => {
    r.editor.setMarks([
      { kind: 'erase', original: true, shape: 'rect', x: 0, y: 0, width: 5, height: 5, points: [], size: 1 },
      { kind: 'step', x: 1, y: 1, n: 1, color: 'e15a4a', face: 'fill', series: 'decimal', size: 28, arrow: false, callout: null },
    ]);
    r.restyler.eraseAll();
    expect(r.editor.marks.map((m) => m.kind)).toEqual(['erase']);
    expect(r.editor.snapshot().history.undo).toHaveLength(1);
  });

  it('deletes only a mark the current tool owns', async () => {
    drawBox(r, 'rect', [10, 10], [100, 80]);
    await settle();
    r.editor.chooseTool('arrow');
    expect(r.tools.deleteSelectedMark({ marking: true, recognitionOpen: false })).toBe(false);
    r.editor.chooseTool('rect');
    expect(r.tools.deleteSelectedMark({ marking: true, recognitionOpen: false })).toBe(true);
    expect(r.editor.marks).toHaveLength(0);
  });

  it('sends a revised shape with the host index, past a text that the host keeps as two marks', async () => {
    r.editor.setMarks([
      { kind: 'text', x: 0, y: 0, text: 'a', size: 18, color: 'e15a4a', font: 'sans', bold: false, italic: false, underline: false, fill: null, shadow: true, shadowX: 2, shadowY: 2 },
      { kind: 'shape', marker: false, x: 10, y: 10, width: 50, height: 50, color: 'e15a4a', stroke: 2, shape: 'rect', line: 'solid', radius: 0, fill: 'none', rotation: 0 },
    ]);
    r.editor.chooseTool('rect');
    r.restyler.restyleShape({ color: '3388ff' });
    await settle();
    expect(r.calls.at(-1)).toMatchObject({ command: 'revise_rectangle', args: { index: 2, color: '3388ff' } });
  });
});

describe('the host hears every mark the page shows, however fast the keys come', () => {
  // A host that applies each command when it arrives, as the real one does on its main thread,
  // and answers only when the test lets it.
  function slowHost() {
    const clock = new FakeClock();
    let hostMarks: unknown[] = [];
    const answers: (() => void)[] = [];
    const calls: string[] = [];
    const env: EditorEnv = {
      stage: () => ({ width: 800, height: 600, boundsWidth: 800, boundsHeight: 600, scale: 1 }),
      selection: () => selection,
      recording: () => false,
      openCallout: () => null,
      report: () => undefined,
      marksSent: () => undefined,
      focusWindow: () => undefined,
    };
    const invoke = (command: string, args: Record<string, unknown>): Promise<unknown> => {
      calls.push(command);
      if (command === 'replace_rectangles') hostMarks = [...(args.marks as unknown[])];
      if (command === 'add_rectangle') hostMarks = [...hostMarks, { kind: 'shape', ...args }];
      if (command === 'revise_rectangle') {
        const index = args.index as number;
        if (index >= hostMarks.length) return Promise.reject('The shape is gone.');
        hostMarks[index] = { ...(hostMarks[index] as object), color: args.color };
      }
      return new Promise((resolve) => answers.push(() => resolve(null)));
    };
    const editor = new MarkupEditor(env, invoke, clock);
    const tools = new ToolHandlers(editor);
    const restyler = new Restyler(editor, tools);
    const answerAll = async (): Promise<void> => {
      for (let round = 0; round < 20; round += 1) {
        answers.splice(0).forEach((answer) => answer());
        await settle();
      }
    };
    return { editor, tools, restyler, calls, host: () => hostMarks, answerAll };
  }

  const draw = (r: ReturnType<typeof slowHost>): void => {
    r.editor.chooseTool('rect');
    r.tools.pointerDown({ x: 10, y: 10 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 100, y: 80 }, false);
    r.tools.pointerUp();
  };

  it('keeps a shape drawn and flushed before the host answered its add', async () => {
    const r = slowHost();
    draw(r);
    expect(r.editor.marks).toHaveLength(1);
    const flushed = r.editor.flushMarks();
    await r.answerAll();
    await flushed;
    expect(r.host()).toHaveLength(1);
    expect(r.host()[0]).toMatchObject({ kind: 'shape', x: 10, y: 10, width: 90, height: 70 });
  });

  it('takes a shape undone before the host answered its add off both sides', async () => {
    const r = slowHost();
    draw(r);
    r.editor.undoMarks();
    const flushed = r.editor.flushMarks();
    await r.answerAll();
    await flushed;
    expect(r.editor.marks).toHaveLength(0);
    expect(r.host()).toHaveLength(0);
  });

  it('restyles a shape whose add the host has not answered yet', async () => {
    const r = slowHost();
    draw(r);
    r.restyler.restyleShape({ color: '3388ff' });
    await r.answerAll();
    expect(r.host()).toEqual([expect.objectContaining({ color: '3388ff' })]);
  });

  it('adds a shape once even when a send of the whole list goes first', async () => {
    const r = slowHost();
    r.editor.chooseTool('pen');
    r.tools.pointerDown({ x: 200, y: 200 }, { shift: false, double: false });
    r.tools.pointerMove({ x: 220, y: 210 }, false);
    r.tools.pointerUp();
    draw(r);
    await r.answerAll();
    expect(r.host()).toHaveLength(2);
  });
});
