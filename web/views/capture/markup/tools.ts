// What each markup tool does with presses, moves and releases on the stage
// (one behaviour object per tool, at the end of this file), and the keys that
// end, shorten or abandon a line. Positions are stage units;
// presses reach these handlers only with the main button, inside the
// committed selection, in marking mode.

import { clampPoint, insideBox, intersectBox, normalBox, pointsBox, polylineDistance, spacedPoints, squareBox, growBox } from './boxes';
import {
  newBrushCover,
  newCoverRect,
  newEraseBrush,
  newEraseRect,
  newHighlightBox,
  newLine,
  newPen,
  newShape,
  newStep,
  newText,
} from './constructors';
import type { Draft, MarkupEditor } from './editor';
import { dragShape, type HandleName } from './handles';
import { highlighterWidth } from './copySizes';
import { coveredLater, onStep } from './hitTests';
import { lineGeometry } from './lineGeometry';
import type { Box, LineMark, MarkupTool, PageMark, PenMark, Point, ShapeMark, ToolOptions } from './types';

export interface PressFacts {
  shift: boolean;
  /** The second press of a double click. */
  double: boolean;
}

const stepDragMs = 180;
const stepDragTravel = 6;

/** A step's centre kept far enough inside the selection for its badge. */
export function keepStepInside(p: Point, size: number, selection: Box): Point {
  const margin = Math.min(size / 2, selection.width / 2, selection.height / 2);
  return {
    x: Math.min(selection.x + selection.width - margin, Math.max(selection.x + margin, p.x)),
    y: Math.min(selection.y + selection.height - margin, Math.max(selection.y + margin, p.y)),
  };
}

/** Shift snaps a line's next point to the nearest multiple of 45 degrees around the last one. */
export function snap45(last: Point, p: Point): Point {
  const dx = p.x - last.x;
  const dy = p.y - last.y;
  const length = Math.hypot(dx, dy);
  const angle = Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) * (Math.PI / 4);
  return { x: last.x + length * Math.cos(angle), y: last.y + length * Math.sin(angle) };
}

function penWidth(mark: PenMark, scale: number): number {
  return mark.highlight ? highlighterWidth(mark.stroke, scale) : mark.stroke;
}

/** The pen mark a press picks up: the nearest whose path lies close enough and that nothing later covers. */
export function hitPen(marks: readonly PageMark[], p: Point, selection: Box | null, selected: PageMark | null, scale: number): number {
  let best = -1;
  let bestDistance = Infinity;
  marks.forEach((mark, index) => {
    if (mark.kind !== 'pen') return;
    const d = polylineDistance(p, mark.points);
    if (d <= Math.max(penWidth(mark, scale) / 2, 6) && d < bestDistance && !coveredLater(marks, index, p, selection)) {
      best = index;
      bestDistance = d;
    }
  });
  if (best >= 0) return best;
  if (selected?.kind === 'pen' && insideBox(p, growBox(pointsBox(selected.points), 2))) return marks.indexOf(selected);
  return -1;
}

export function hitLine(marks: readonly PageMark[], p: Point): number {
  for (let i = marks.length - 1; i >= 0; i -= 1) {
    const mark = marks[i]!;
    if (mark.kind !== 'line') continue;
    if (polylineDistance(p, lineGeometry(mark).path) <= Math.max(mark.stroke / 2, 6)) return i;
  }
  return -1;
}

/** Moves a pen or line mark's points by an offset, limited so their box stays inside the selection. */
function shiftPoints<T extends PenMark | LineMark>(mark: T, dx: number, dy: number, selection: Box | null): T {
  let ox = dx;
  let oy = dy;
  if (selection) {
    const box = pointsBox(mark.points);
    ox = Math.min(selection.x + selection.width - (box.x + box.width), Math.max(selection.x - box.x, dx));
    oy = Math.min(selection.y + selection.height - (box.y + box.height), Math.max(selection.y - box.y, dy));
  }
  return { ...mark, points: mark.points.map((q) => ({ x: q.x + ox, y: q.y + oy })) };
}

export class ToolHandlers {
  constructor(readonly editor: MarkupEditor) {}

  private get selection(): Box | null {
    return this.editor.env.selection();
  }

  setDraft(draft: Draft | null): void {
    this.editor.update({ draft });
  }

  startBox(purpose: 'shape' | 'marker' | 'erase' | 'cover', p: Point): void {
    const shape = purpose === 'shape' ? this.editor.options.shapeKind : 'rect';
    // What is drawn from here on is one undo step in a running recording.
    this.editor.live?.boundary();
    this.setDraft({ kind: 'box', purpose, start: p, box: { ...p, width: 0, height: 0 }, shape });
  }

  startMove(index: number, p: Point): void {
    const mark = this.editor.marks[index]!;
    this.editor.setMarks(this.editor.marks, index);
    this.editor.loadToolOptions(mark);
    // A drag is one undo step in a running recording: its changes open a group of their own.
    this.editor.live?.boundary();
    this.setDraft({ kind: 'move', index, press: p, start: mark, snapshot: this.editor.marks });
  }

  pointerDown(p: Point, facts: PressFacts): void {
    const selection = this.selection;
    const tool = this.editor.snapshot().tool;
    if (!selection || !tool) return;
    markupTools[tool].press(this, p, facts, selection);
  }

  /** Set by the layers: the erase previews take their pristine copy of the picture. */
  onKeepPristine: (() => void) | null = null;

  linePress(p: Point, facts: PressFacts, selection: Box): void {
    const editor = this.editor;
    const line = editor.snapshot().line;
    if (!line) {
      const hit = hitLine(editor.marks, p);
      if (hit >= 0) return this.startMove(hit, p);
      editor.history({ type: 'select', index: -1 });
      // The line drawn from here on is one undo step in a running recording.
      editor.live?.boundary();
      editor.update({ line: { points: [clampPoint(p, selection)], hover: null } });
      return;
    }
    const next = this.nextLinePoint(line.points, p, facts.shift, selection);
    const last = line.points[line.points.length - 1]!;
    const counts = Math.hypot(next.x - last.x, next.y - last.y) >= 3;
    const points = counts ? [...line.points, next] : line.points;
    if (editor.options.lineMode === 'line') {
      if (counts) this.completeLine(points);
      return;
    }
    if (facts.double && points.length >= 2) return this.completeLine(points);
    editor.update({ line: { points, hover: null } });
    if (counts) this.streamLine(points);
  }

  /** A line in progress reaches a running recording with each point it gains or loses. */
  private streamLine(points: Point[]): void {
    const live = this.editor.live;
    if (!live) return;
    if (points.length < 2) return live.abortLive();
    live.livePolyline(points, () => newLine(points, this.editor.options));
  }

  private nextLinePoint(points: readonly Point[], p: Point, shift: boolean, selection: Box): Point {
    const last = points[points.length - 1]!;
    return clampPoint(shift ? snap45(last, p) : p, selection);
  }

  private completeLine(points: Point[]): void {
    this.editor.update({ line: null });
    this.editor.addAndSend(newLine(points, this.editor.options), true);
  }

  stepPlace(p: Point, selection: Box): void {
    const editor = this.editor;
    if (!insideBox(p, selection) || onStep(editor.marks, p) >= 0) return;
    const at = keepStepInside(p, editor.options.stepSize, selection);
    editor.addAndSend(newStep(at, editor.marks, editor.options), true);
    editor.update({ stepPreview: null });
  }

  /** A press on a step's badge: select it, edit it, and drag it once the press has travelled or lasted. */
  stepPress(index: number, p: Point): void {
    const editor = this.editor;
    const mark = editor.marks[index];
    if (editor.snapshot().tool !== 'step' || mark?.kind !== 'step') return;
    editor.setMarks(editor.marks, index);
    editor.loadToolOptions(mark);
    editor.update({
      editingStep: index,
      stepPreview: null,
      draft: { kind: 'step', index, press: p, start: mark, at: editor.clock.now(), moving: false, snapshot: editor.marks },
    });
  }

  placeText(p: Point): void {
    const editor = this.editor;
    editor.endTextEditing();
    const entry = editor.pushHistory();
    const marks = [...editor.marks, newText(p, editor.options)];
    editor.setMarks(marks, marks.length - 1);
    editor.textEntry = entry;
    editor.update({ editingText: marks.length - 1 });
    editor.env.focusWindow();
  }

  /** A press on a text: with the text tool it ends the current editing and edits the pressed one. */
  textPress(index: number): void {
    const editor = this.editor;
    const state = editor.snapshot();
    if (state.tool !== 'text' || state.editingText === index) return;
    const pressed = editor.marks[index];
    const editing = state.editingText;
    editor.endTextEditing();
    let target = index;
    // The text that stopped being edited was blank and went away, so the pressed one moved up.
    if (editing !== null && editing < index && editor.marks[index] !== pressed) target = index - 1;
    const mark = editor.marks[target];
    if (mark?.kind !== 'text') return;
    editor.setMarks(editor.marks, target);
    editor.loadToolOptions(mark);
    editor.textEntry = null;
    editor.update({ editingText: target });
  }

  /** Typing in the text being edited; sent after a pause. */
  typeText(index: number, text: string): void {
    const editor = this.editor;
    const mark = editor.marks[index];
    if (mark?.kind !== 'text' || mark.text === text) return;
    editor.replaceAt(index, { ...mark, text });
    editor.sendLater(180, index);
  }

  /** A press on a shape's body or handle. */
  handlePress(index: number, handle: HandleName, p: Point): void {
    const editor = this.editor;
    const mark = editor.marks[index];
    if (mark?.kind !== 'shape') return;
    editor.setMarks(editor.marks, index);
    editor.loadToolOptions(mark);
    editor.live?.boundary();
    editor.update({ draft: { kind: 'handle', index, handle, press: p, start: mark, snapshot: editor.marks } });
  }

  pointerMove(p: Point, shift: boolean): void {
    const editor = this.editor;
    const state = editor.snapshot();
    const selection = this.selection;
    editor.update({ pointer: p });
    if (!selection) return;
    const draft = state.draft;
    if (!draft) {
      if (state.line) editor.update({ line: { ...state.line, hover: this.nextLinePoint(state.line.points, p, shift, selection) } });
      else if (state.tool) markupTools[state.tool].hover?.(this, p, selection);
      return;
    }
    switch (draft.kind) {
      case 'box': {
        const next = { ...draft, ...this.dragBox(draft, p, shift, selection) };
        this.streamBox(next);
        return this.setDraft(next);
      }
      case 'stroke':
        return this.extendStroke(draft, p, selection);
      case 'move':
        return this.moveMark(draft, p, selection);
      case 'handle':
        return this.dragHandle(draft, p, selection);
      case 'step':
        return this.dragStep(draft, p, selection);
    }
  }

  stepPreview(p: Point, selection: Box): void {
    const editor = this.editor;
    const hidden = !insideBox(p, selection) || onStep(editor.marks, p) >= 0;
    editor.update({ stepPreview: hidden ? null : keepStepInside(p, editor.options.stepSize, selection) });
  }

  private dragBox(draft: Extract<Draft, { kind: 'box' }>, p: Point, shift: boolean, selection: Box): Pick<Extract<Draft, { kind: 'box' }>, 'box' | 'shape'> {
    const kind = this.editor.options.shapeKind;
    if (draft.purpose === 'shape' && shift) {
      return { box: squareBox(draft.start, p, selection), shape: kind === 'ellipse' ? 'circle' : 'rect' };
    }
    return { box: intersectBox(normalBox(draft.start, p), selection), shape: draft.purpose === 'shape' ? kind : 'rect' };
  }

  private extendStroke(draft: Extract<Draft, { kind: 'stroke' }>, p: Point, selection: Box): void {
    const o = this.editor.options;
    const to = clampPoint(p, selection);
    const last = draft.points[draft.points.length - 1]!;
    if (Math.hypot(to.x - last.x, to.y - last.y) < 1) return;
    const spacing =
      draft.purpose === 'pen' ? Math.max(2, 0.6 * o.stroke) : draft.purpose === 'erase' ? Math.max(2, 0.5 * o.eraseSize) : Math.max(2, 0.6 * o.brushCoverSize);
    const added = spacedPoints(last, to, spacing);
    const points = [...draft.points, ...added];
    if (draft.purpose === 'pen') this.editor.live?.liveStroke(() => newPen(points, o), added);
    this.setDraft({ ...draft, points });
  }

  /** A shape or highlight box being dragged out is streamed to a running recording as it grows. */
  private streamBox(draft: Extract<Draft, { kind: 'box' }>): void {
    const live = this.editor.live;
    if (!live || (draft.purpose !== 'shape' && draft.purpose !== 'marker')) return;
    const o = this.editor.options;
    const make = (): PageMark => (draft.purpose === 'marker' ? newHighlightBox(draft.box, o) : newShape(draft.box, draft.shape, o));
    live.liveBox(draft.box, make, make);
  }

  private moveMark(draft: Extract<Draft, { kind: 'move' }>, p: Point, selection: Box): void {
    const start = draft.start;
    if (start.kind !== 'pen' && start.kind !== 'line') return;
    this.editor.replaceAt(draft.index, shiftPoints(start, p.x - draft.press.x, p.y - draft.press.y, selection));
  }

  private dragHandle(draft: Extract<Draft, { kind: 'handle' }>, p: Point, selection: Box): void {
    const editor = this.editor;
    const shape: ShapeMark = dragShape(draft.start, draft.handle, draft.press, p, selection);
    editor.replaceAt(draft.index, shape);
    if (draft.handle.startsWith('c') && draft.handle.length === 3) {
      editor.setOptions({ radius: shape.radius });
      this.onRadius?.(draft.index);
      return;
    }
    if (shape.shape !== 'rect' && draft.handle !== 'move') editor.setOptions({ radius: 0 });
    editor.reshapeLater(draft.index, () => this.onReshape?.(draft.index));
  }

  /** Set by the restyle operations: the host hears of a reshaped or re-rounded shape. */
  onReshape: ((index: number) => void) | null = null;
  onRadius: ((index: number) => void) | null = null;

  private dragStep(draft: Extract<Draft, { kind: 'step' }>, p: Point, selection: Box): void {
    const editor = this.editor;
    const travel = Math.hypot(p.x - draft.press.x, p.y - draft.press.y);
    const moving = draft.moving || editor.clock.now() - draft.at >= stepDragMs || travel >= stepDragTravel;
    if (!moving || draft.start.kind !== 'step') return;
    const at = keepStepInside({ x: draft.start.x + p.x - draft.press.x, y: draft.start.y + p.y - draft.press.y }, draft.start.size, selection);
    editor.replaceAt(draft.index, { ...draft.start, ...at });
    if (!draft.moving) this.setDraft({ ...draft, moving: true });
  }

  pointerUp(): void {
    const editor = this.editor;
    const draft = editor.snapshot().draft;
    if (!draft) return;
    this.setDraft(null);
    switch (draft.kind) {
      case 'box':
        return this.finishBox(draft);
      case 'stroke':
        return this.finishStroke(draft);
      case 'move':
      case 'step':
        editor.history({ type: 'drag-end', snapshot: draft.snapshot });
        editor.send();
        return;
      case 'handle':
        editor.history({ type: 'drag-end', snapshot: draft.snapshot });
        editor.runPending();
        return;
    }
  }

  private finishBox(draft: Extract<Draft, { kind: 'box' }>): void {
    const editor = this.editor;
    const { box } = draft;
    const o = editor.options;
    if (draft.purpose === 'erase') {
      if (box.width >= 2 && box.height >= 2) this.addErase(newEraseRect(box, o.eraseOriginal && !editor.env.recording()));
      return;
    }
    if (box.width < 4 || box.height < 4) {
      editor.live?.abortLive();
      return;
    }
    if (draft.purpose === 'marker') return editor.addAndSend(newHighlightBox(box, o), true);
    if (draft.purpose === 'cover') return editor.addAndSend(newCoverRect(box, o), false);
    this.addShape(newShape(box, draft.shape, o));
  }

  /** Shapes go to the host one by one, each in its turn after the changes made before it. */
  private addShape(shape: ShapeMark): void {
    const editor = this.editor;
    if (!editor.env.stage()) return;
    editor.addShapeAndSend(shape, (sent) => {
      const stage = editor.env.stage();
      if (!stage) return Promise.resolve();
      return editor.invoke('add_rectangle', {
        x: sent.x,
        y: sent.y,
        width: sent.width,
        height: sent.height,
        stageWidth: stage.boundsWidth,
        stageHeight: stage.boundsHeight,
        color: sent.color,
        stroke: sent.stroke,
        shape: sent.shape,
        line: sent.line,
        radius: sent.radius,
        fill: sent.fill,
      });
    });
  }

  private finishStroke(draft: Extract<Draft, { kind: 'stroke' }>): void {
    const editor = this.editor;
    const o = editor.options;
    if (draft.points.length === 0) return;
    if (draft.purpose === 'pen') return editor.addAndSend(newPen(draft.points, o), true);
    if (draft.purpose === 'cover') return editor.addAndSend(newBrushCover(draft.points, o), false);
    this.addErase(newEraseBrush(draft.points, o.eraseOriginal && !editor.env.recording(), o));
  }

  /** An erase counts only when it reaches the picture or some mark it can hide. */
  private addErase(mark: PageMark): void {
    const editor = this.editor;
    const original = mark.kind === 'erase' && mark.original;
    if (!original && !editor.marks.some((item) => item.kind !== 'erase')) return;
    editor.leaveEditing();
    editor.addAndSend(mark, false);
  }

  /** Enter: completes the line in progress when it has two points. */
  finishLine(): void {
    const line = this.editor.snapshot().line;
    if (!line) return;
    if (line.points.length >= 2) this.completeLine(line.points);
    else this.editor.update({ line: null });
  }

  /** Escape: abandons the line in progress; tells whether there was one. */
  cancelLine(): boolean {
    if (!this.editor.snapshot().line) return false;
    this.editor.update({ line: null });
    this.editor.live?.abortLive();
    return true;
  }

  /** Backspace with a line in progress: removes its last point, or the line when only one is left. */
  private dropLinePoint(): void {
    const line = this.editor.snapshot().line!;
    const points = line.points.slice(0, -1);
    this.editor.update({ line: points.length === 0 ? null : { points, hover: line.hover } });
    this.streamLine(points);
  }

  /** The delete key: removes the selected mark when it belongs to the current tool. Tells whether it did. */
  deleteSelectedMark(context: { marking: boolean; recognitionOpen: boolean }): boolean {
    const editor = this.editor;
    const state = editor.snapshot();
    if (state.line) {
      this.dropLinePoint();
      return true;
    }
    if (!context.marking || context.recognitionOpen || state.editingText !== null || state.editingCallout !== null) return false;
    const index = state.tool === 'step' ? (state.editingStep ?? -1) : editor.selectedIndex();
    const mark = editor.marks[index];
    if (!mark || !this.toolOwns(mark)) return false;
    editor.pushHistory();
    editor.live?.remove(mark);
    const marks = editor.marks.filter((_, i) => i !== index);
    editor.setMarks(marks, marks.length - 1);
    if (state.tool === 'step') editor.update({ editingStep: null });
    editor.send();
    return true;
  }

  /** Whether the current tool may delete this mark (also what the key-hint chip offers). */
  toolOwns(mark: PageMark): boolean {
    const { tool, options } = this.editor.snapshot();
    return tool !== null && markupTools[tool].owns(mark, options);
  }
}

/**
 * What one markup tool does: its press inside the selection, what the pointer shows while it hovers
 * without a press, and which marks the delete key may remove while it is chosen. Moves and releases
 * continue the draft a press started, whatever tool started it.
 */
interface ToolBehaviour {
  press(handlers: ToolHandlers, p: Point, facts: PressFacts, selection: Box): void;
  hover?(handlers: ToolHandlers, p: Point, selection: Box): void;
  owns(mark: PageMark, options: ToolOptions): boolean;
}

const ownsNothing = (): boolean => false;

const markupTools: Record<MarkupTool, ToolBehaviour> = {
  rect: {
    press: (h, p) => h.startBox('shape', p),
    owns: (mark) => mark.kind === 'shape' && !mark.marker,
  },
  pen: {
    press(h, p, _facts, selection) {
      const editor = h.editor;
      if (editor.options.penKind === 'box') return h.startBox('marker', p);
      const hit = hitPen(editor.marks, p, selection, editor.selected(), editor.env.stage()?.scale ?? 1);
      if (hit >= 0) return h.startMove(hit, p);
      editor.live?.boundary();
      h.setDraft({ kind: 'stroke', purpose: 'pen', points: [clampPoint(p, selection)] });
    },
    owns: (mark, options) => (options.penKind === 'box' ? mark.kind === 'shape' && mark.marker : mark.kind === 'pen'),
  },
  arrow: {
    press: (h, p, facts, selection) => h.linePress(p, facts, selection),
    owns: (mark) => mark.kind === 'line',
  },
  step: {
    press: (h, p, _facts, selection) => h.stepPlace(p, selection),
    hover: (h, p, selection) => h.stepPreview(p, selection),
    owns: (mark) => mark.kind === 'step',
  },
  text: {
    press(h, p) {
      if (h.editor.options.textKind === 'text') h.placeText(p);
    },
    owns: (mark, options) => options.textKind === 'text' && mark.kind === 'text',
  },
  erase: {
    press(h, p, _facts, selection) {
      const o = h.editor.options;
      if (o.eraseOriginal && !h.editor.env.recording()) h.onKeepPristine?.();
      if (o.eraseShape === 'rect') return h.startBox('erase', p);
      h.setDraft({ kind: 'stroke', purpose: 'erase', points: [clampPoint(p, selection)] });
    },
    owns: ownsNothing,
  },
  cover: {
    press(h, p, _facts, selection) {
      if (h.editor.options.coverShape === 'rect') return h.startBox('cover', p);
      h.setDraft({ kind: 'stroke', purpose: 'cover', points: [clampPoint(p, selection)] });
    },
    owns: ownsNothing,
  },
};
