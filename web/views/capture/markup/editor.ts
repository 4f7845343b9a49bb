// The markup editor's state and its traffic with the host: the page's list of
// marks with its undo history, the tool options, what is being drawn, the
// delayed and chained sends of the list, and the roll-back of an add the host
// refused. Timers and the host are injected, so every rule runs the same in
// tests as on the page. The tool handlers (tools.ts) and the restyle
// operations (restyle.ts) work through the methods here.

import type { CommandArgs } from '../../../runtime/commands';
import type { LiveMarks } from '../recording/liveMarks';
import { convertMark, type ConvertContext, type MarkRecord } from './convert';
import { emptyHistory, historyReducer, selectedIndex, selectedMark, type HistoryAction, type MarkHistory } from './history';
import { optionsFromMark } from './loadOptions';
import type { HandleName } from './handles';
import { defaultToolOptions, type Box, type MarkupTool, type PageMark, type Point, type ShapeMark, type ToolOptions } from './types';

export type TimerId = ReturnType<typeof setTimeout>;

export interface Clock {
  set(run: () => void, ms: number): TimerId;
  clear(id: TimerId): void;
  now(): number;
}

export const browserClock: Clock = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (id) => clearTimeout(id),
  now: () => Date.now(),
};

/** The commands the editor sends the host: its marks and the shapes it adds, revises and reshapes. */
type MarkCommand = 'replace_rectangles' | 'add_rectangle' | 'revise_rectangle' | 'reshape_rectangle';
/** A call of one of the editor's commands with the arguments the host's table lists for it. */
export type Invoke = <K extends MarkCommand>(command: K, args: CommandArgs<K>) => Promise<unknown>;

/** What the editor reads from the capture view when it needs it. */
export interface EditorEnv {
  /** The stage's layout size, its bounding size and the image pixels per stage unit; null without a stage. */
  stage(): { width: number; height: number; boundsWidth: number; boundsHeight: number; scale: number } | null;
  selection(): Box | null;
  /** A recording is running: erases never reach the original, and changes are reported live. */
  recording(): boolean;
  /** The text of an open callout editor and the step it belongs to. */
  openCallout(): { index: number; text: string } | null;
  /** A markup failure, shown under the "markup could not be applied" sentence. */
  report(failure: unknown): void;
  /** The marks reached the host again, so a later close must not keep an older clipboard. */
  marksSent(): void;
  focusWindow(): void;
}

/** A mark being dragged out, drawn or moved. */
export type Draft =
  | { kind: 'box'; purpose: 'shape' | 'marker' | 'erase' | 'cover'; start: Point; box: Box; shape: ShapeMark['shape'] }
  | { kind: 'stroke'; purpose: 'pen' | 'erase' | 'cover'; points: Point[] }
  | { kind: 'move'; index: number; press: Point; start: PageMark; snapshot: PageMark[] }
  | { kind: 'handle'; index: number; handle: HandleName; press: Point; start: ShapeMark; snapshot: PageMark[] }
  | { kind: 'step'; index: number; press: Point; start: PageMark; at: number; moving: boolean; snapshot: PageMark[] };

export interface LineDraft {
  points: Point[];
  hover: Point | null;
}

export interface EditorSnapshot {
  history: MarkHistory;
  options: ToolOptions;
  tool: MarkupTool | null;
  draft: Draft | null;
  line: LineDraft | null;
  editingText: number | null;
  editingStep: number | null;
  editingCallout: number | null;
  stepPreview: Point | null;
  pointer: Point | null;
  openMenu: string | null;
}

export const coalesceMs = 400;
export const optionDelayMs = 40;
export const typingDelayMs = 180;
export const busyRetryMs = 120;

interface PendingSend {
  timer: TimerId;
  index: number;
  run: () => void;
}

function isClipboardBusy(failure: unknown): boolean {
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : '';
  return text.includes('The clipboard is busy');
}

function sameMarks(a: readonly PageMark[], b: readonly PageMark[]): boolean {
  return a.length === b.length && a.every((mark, i) => mark === b[i]);
}

export class MarkupEditor {
  private state: EditorSnapshot = {
    history: emptyHistory,
    options: { ...defaultToolOptions },
    tool: null,
    draft: null,
    line: null,
    editingText: null,
    editingStep: null,
    editingCallout: null,
    stepPreview: null,
    pointer: null,
    openMenu: null,
  };
  private listeners = new Set<() => void>();
  private chain: Promise<void> = Promise.resolve();
  /** The page marks the host was last known to hold, in its order; null when that is not known. */
  private hostList: readonly PageMark[] | null = [];
  private coalesceTimer: TimerId | null = null;
  private restyleSend: PendingSend | null = null;
  private reshapeSend: PendingSend | null = null;
  /** The running recording's live stream of changes; null while nothing records. */
  live: LiveMarks | null = null;

  constructor(
    readonly env: EditorEnv,
    readonly invoke: Invoke,
    readonly clock: Clock = browserClock,
  ) {}

  // ---- state and subscriptions --------------------------------------------------------------

  snapshot = (): EditorSnapshot => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  update(patch: Partial<EditorSnapshot>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  get marks(): PageMark[] {
    return this.state.history.marks;
  }

  get options(): ToolOptions {
    return this.state.options;
  }

  setOptions(patch: Partial<ToolOptions>): void {
    this.update({ options: { ...this.state.options, ...patch } });
  }

  history(action: HistoryAction): void {
    this.update({ history: historyReducer(this.state.history, action) });
  }

  selected(): PageMark | null {
    return selectedMark(this.state.history);
  }

  selectedIndex(): number {
    return selectedIndex(this.state.history);
  }

  /** Replaces the list and, when given, the selected index. */
  setMarks(marks: PageMark[], selected?: number): void {
    this.history({ type: 'set', marks, ...(selected === undefined ? {} : { selected }) });
  }

  replaceAt(index: number, mark: PageMark): void {
    const marks = [...this.marks];
    const old = marks[index];
    marks[index] = mark;
    if (old) this.live?.changed(old, mark, mark.kind === 'text' || mark.kind === 'watermark');
    this.setMarks(marks);
  }

  loadToolOptions(mark: PageMark): void {
    this.update({ options: optionsFromMark(mark, this.state.options) });
  }

  canUndo(): boolean {
    return this.state.history.undo.length > 0;
  }

  canRedo(): boolean {
    return this.state.history.redo.length > 0;
  }

  // ---- history ------------------------------------------------------------------------------

  /** A discrete change: the list as it was goes onto the undo stack; returns that entry. */
  pushHistory(): PageMark[] {
    this.endBurst();
    this.history({ type: 'push' });
    this.live?.boundary();
    return this.state.history.undo[this.state.history.undo.length - 1]!;
  }

  /** An option change: only the first of a burst pushes; every change restarts the burst's timer. */
  coalesce(): void {
    if (this.state.draft?.kind === 'handle') return;
    this.history({ type: 'coalesce' });
    if (this.coalesceTimer !== null) this.clock.clear(this.coalesceTimer);
    this.coalesceTimer = this.clock.set(() => {
      this.coalesceTimer = null;
      this.history({ type: 'end-burst' });
    }, coalesceMs);
  }

  endBurst(): void {
    if (this.coalesceTimer !== null) this.clock.clear(this.coalesceTimer);
    this.coalesceTimer = null;
    this.history({ type: 'end-burst' });
  }

  /** Removes one entry pushed earlier (an add that did not happen). */
  dropPushed(entry: PageMark[]): void {
    const undo = this.state.history.undo.filter((list) => list !== entry);
    this.update({ history: { ...this.state.history, undo, version: this.state.history.version + 1 } });
  }

  /** Undo and redo wait while something is being dragged or drawn. */
  busyDrawing(): boolean {
    return this.state.draft !== null;
  }

  undoMarks(): void {
    if (this.busyDrawing() || !this.canUndo()) return;
    this.history({ type: 'undo' });
    this.applyHistoryList('undo');
    this.live?.undo();
  }

  redoMarks(): void {
    if (this.busyDrawing() || !this.canRedo()) return;
    this.history({ type: 'redo' });
    this.applyHistoryList('redo');
  }

  private applyHistoryList(reason: 'undo' | 'redo'): void {
    this.cancelPending();
    this.endBurst();
    const last = this.marks[this.marks.length - 1];
    this.update({ editingText: null, editingStep: null, editingCallout: null });
    if (last) this.loadToolOptions(last);
    this.syncMarks(reason).catch(() =>
      this.syncMarks(reason).catch((failure: unknown) => this.env.report(failure)),
    );
  }

  // ---- sending ------------------------------------------------------------------------------

  /** The records of the whole current list, converted at the stage's present size. */
  records(stage: NonNullable<ReturnType<EditorEnv['stage']>>): MarkRecord[] {
    const context = this.convertContext(stage);
    return this.marks.flatMap((mark) => convertMark(mark, context));
  }

  /** What converting a mark needs: the stage's present size and scale, and the selection. */
  convertContext(stage: NonNullable<ReturnType<EditorEnv['stage']>>): ConvertContext {
    return { scale: stage.scale, selection: this.env.selection(), stageWidth: stage.width, stageHeight: stage.height };
  }

  private copyOpenCallout(): void {
    const open = this.env.openCallout();
    if (!open) return;
    const step = this.marks[open.index];
    if (step?.kind === 'step' && step.callout !== null && step.callout !== open.text) {
      this.replaceAt(open.index, { ...step, callout: open.text });
    }
  }

  private sendOnce = async (reason: string): Promise<void> => {
    this.copyOpenCallout();
    const stage = this.env.stage();
    if (!stage) return;
    const marks = this.marks;
    const args = { marks: this.records(stage), stageWidth: stage.width, stageHeight: stage.height, reason };
    this.env.marksSent();
    this.hostList = null;
    try {
      await this.invoke('replace_rectangles', args);
    } catch (failure) {
      if (!isClipboardBusy(failure)) throw failure;
      await new Promise<void>((resolve) => this.clock.set(resolve, busyRetryMs));
      await this.invoke('replace_rectangles', args);
    }
    this.hostList = marks;
  };

  /**
   * Runs one exchange with the host once every earlier one has finished, whatever its outcome. Every
   * command that changes the host's marks goes through here, so the host takes the changes in the
   * order the user made them and a flush before copy, pin or save comes after all of them.
   */
  enqueue<T>(step: () => Promise<T>): Promise<T> {
    const next = this.chain.then(step, step);
    this.chain = next.then(
      () => undefined,
      () => undefined,
    );
    return next;
  }

  /** Sends the current list when the previous send has finished, whatever its outcome. */
  syncMarks(reason: 'draw' | 'undo' | 'redo'): Promise<void> {
    return this.enqueue(() => this.sendOnce(reason));
  }

  /** A command that changes one host mark in place: the host's list is no longer the one last sent. */
  sendEdit(step: () => Promise<unknown>): Promise<unknown> {
    return this.enqueue(() => {
      this.hostList = null;
      return step();
    });
  }

  /** Sends a pending delayed change at once; the view awaits this before copy, pin and save. */
  flushMarks(): Promise<void> {
    if (this.restyleSend) {
      this.clock.clear(this.restyleSend.timer);
      this.restyleSend = null;
    }
    return this.syncMarks('draw');
  }

  /** Sends with "draw" and reports a failure. */
  send(): void {
    this.syncMarks('draw').catch((failure: unknown) => this.env.report(failure));
  }

  /** A change in a burst: sends after the delay, unless another change restarts it. */
  sendLater(ms: number, index = -1, run: () => void = () => this.send()): void {
    if (this.restyleSend) this.clock.clear(this.restyleSend.timer);
    const pending: PendingSend = {
      index,
      run,
      timer: this.clock.set(() => {
        if (this.restyleSend === pending) this.restyleSend = null;
        run();
      }, ms),
    };
    this.restyleSend = pending;
  }

  /** A shape's reshape, sent 40 ms after the last step of a handle drag. */
  reshapeLater(index: number, run: () => void): void {
    if (this.reshapeSend) this.clock.clear(this.reshapeSend.timer);
    const pending: PendingSend = {
      index,
      run,
      timer: this.clock.set(() => {
        if (this.reshapeSend === pending) this.reshapeSend = null;
        run();
      }, optionDelayMs),
    };
    this.reshapeSend = pending;
  }

  /** Runs the pending sends now (a slider released, a handle drag ended). */
  runPending(): void {
    for (const pending of [this.restyleSend, this.reshapeSend]) {
      if (!pending) continue;
      this.clock.clear(pending.timer);
      pending.run();
    }
    this.restyleSend = null;
    this.reshapeSend = null;
  }

  runPendingRestyle(): void {
    const pending = this.restyleSend;
    if (!pending) return;
    this.clock.clear(pending.timer);
    this.restyleSend = null;
    pending.run();
  }

  cancelPending(): void {
    if (this.restyleSend) this.clock.clear(this.restyleSend.timer);
    if (this.reshapeSend) this.clock.clear(this.reshapeSend.timer);
    this.restyleSend = null;
    this.reshapeSend = null;
  }

  /** Appends a mark with its undo step and sends the list; a refusal takes the mark back out. */
  addAndSend(mark: PageMark, select: boolean): void {
    const entry = this.pushHistory();
    const marks = [...this.marks, mark];
    this.setMarks(marks, select ? marks.length - 1 : this.state.history.selected);
    this.live?.finishLive(mark);
    this.syncMarks('draw').catch((failure: unknown) => {
      this.rollBack(mark, entry);
      this.env.report(failure);
    });
  }

  /**
   * Appends a shape at once, so that what the user sees is what a flush sends, and tells the host in
   * turn: as one added shape when the host holds just the list the shape was added to, else as the
   * whole list (the shape was changed, undone or sent already in the meantime). A refusal takes it out.
   */
  addShapeAndSend(shape: ShapeMark, send: (shape: ShapeMark) => Promise<unknown>): void {
    const before = this.marks;
    const entry = this.pushHistory();
    const marks = [...this.marks, shape];
    this.setMarks(marks, marks.length - 1);
    this.live?.finishLive(shape);
    let added: PageMark = shape;
    this.enqueue(async () => {
      const now = this.marks;
      const last = now[now.length - 1];
      const extendsHost = this.hostList !== null && sameMarks(this.hostList, before) && sameMarks(now.slice(0, -1), before);
      if (!extendsHost || last?.kind !== 'shape') return this.sendOnce('draw');
      added = last;
      this.hostList = null;
      this.env.marksSent();
      await send(last);
      this.hostList = now;
    }).catch((failure: unknown) => {
      this.rollBack(added, entry);
      this.env.report(failure);
    });
  }

  /** Takes back an add the host refused, everywhere it was kept. */
  rollBack(mark: PageMark, entry: PageMark[] | null): void {
    const at = this.marks.indexOf(mark);
    if (at >= 0) {
      const marks = this.marks.filter((item) => item !== mark);
      const selected = this.state.history.selected;
      this.setMarks(marks, selected < marks.length ? selected : marks.length - 1);
    }
    // The entry first: forgetting the mark rebuilds every list on the stacks. A running recording keeps
    // the step when it could not take the mark back as a whole.
    const withdrawn = this.live ? this.live.cancel(mark) : true;
    if (entry && withdrawn) this.dropPushed(entry);
    this.history({ type: 'forget', mark });
    this.send();
  }

  // ---- tools --------------------------------------------------------------------------------

  /** The pieces that leave with a tool: a line in progress, the step preview and editing, the erase previews. */
  chooseTool(next: MarkupTool | null): void {
    const previous = this.state.tool;
    if (previous === next) return;
    const patch: Partial<EditorSnapshot> = { tool: next, draft: null, openMenu: null };
    if (previous === 'arrow') {
      // A line in progress goes, and with it the live mark a running recording showed for it.
      if (this.state.line) this.live?.abortLive();
      patch.line = null;
    }
    if (previous === 'step') {
      patch.stepPreview = null;
      patch.editingStep = null;
      patch.editingCallout = null;
    }
    this.update(patch);
    if (previous === 'text') this.endTextEditing();
    if (next === 'cover' || next === 'erase') this.history({ type: 'select', index: -2 });
  }

  /** Ends text editing: a blank text goes away with its undo step, a written one is sent. */
  endTextEditing(): void {
    const index = this.state.editingText;
    if (index === null) return;
    this.update({ editingText: null });
    const mark = this.marks[index];
    if (mark?.kind !== 'text') return;
    if (mark.text.trim() === '') {
      const marks = this.marks.filter((_, i) => i !== index);
      const entry = this.textEntry;
      this.setMarks(marks, marks.length - 1);
      if (entry) this.dropPushed(entry);
      this.textEntry = null;
      return;
    }
    this.textEntry = null;
    this.setMarks(this.marks, index);
    this.send();
  }

  /** The undo entry pushed when the text being edited was placed. */
  textEntry: PageMark[] | null = null;

  /** Leaves every editing mode, for erases and history steps. */
  leaveEditing(): void {
    this.update({ editingText: null, editingStep: null, editingCallout: null });
  }

  setOpenMenu(name: string | null): void {
    this.update({ openMenu: name });
  }

  toggleMenu(name: string): void {
    this.update({ openMenu: this.state.openMenu === name ? null : name });
  }

  /** Stops every timer; the view is going away or a new capture begins. */
  dispose(): void {
    this.cancelPending();
    if (this.coalesceTimer !== null) this.clock.clear(this.coalesceTimer);
    this.coalesceTimer = null;
  }

  /** A fresh start for a new capture: no marks, no history; the tool options stay. */
  reset(): void {
    this.dispose();
    this.textEntry = null;
    // A new capture's host holds no marks yet.
    this.hostList = [];
    this.update({
      history: emptyHistory,
      tool: null,
      draft: null,
      line: null,
      editingText: null,
      editingStep: null,
      editingCallout: null,
      stepPreview: null,
      pointer: null,
      openMenu: null,
    });
  }
}
