// How the option bars' changes reach the marks: each control first sets its
// tool option, then one of these operations patches the matching mark, with
// the undo step and the send that suit a burst of changes.

import { newWatermark } from './constructors';
import { optionDelayMs, typingDelayMs, type MarkupEditor } from './editor';
import { hostIndex } from './hostIndex';
import { inPalette } from './palettes';
import type { ToolHandlers } from './tools';
import type { CoverMark, LineMark, PageMark, PenKind, PenMark, ShapeMark, StepMark, TextMark, WatermarkMark } from './types';
import { localStamp } from './values';

type Patch<T> = Partial<Omit<T, 'kind'>>;

export class Restyler {
  constructor(
    private readonly editor: MarkupEditor,
    tools: ToolHandlers,
  ) {
    tools.onReshape = (index) => this.sendReshape(index);
    tools.onRadius = (index) => this.afterShapeChange(index, optionDelayMs);
  }

  private report = (failure: unknown): void => this.editor.env.report(failure);

  /** The selected mark when it is of this kind. */
  private selectedOf<K extends PageMark['kind']>(kind: K): { index: number; mark: Extract<PageMark, { kind: K }> } | null {
    const index = this.editor.selectedIndex();
    const mark = this.editor.marks[index];
    return mark && mark.kind === kind ? { index, mark: mark as Extract<PageMark, { kind: K }> } : null;
  }

  /** Patches the mark; tells whether that changed it. A control set again to the value it shows (a
   *  thickness typed and then left with Enter) changes nothing: no undo step that would undo nothing,
   *  and nothing to send. */
  private patchAt<T extends PageMark>(index: number, mark: T, patch: Patch<T>): boolean {
    const changes = Object.entries(patch).some(([key, value]) => JSON.stringify(mark[key as keyof T]) !== JSON.stringify(value));
    if (!changes) return false;
    this.editor.coalesce();
    this.editor.replaceAt(index, { ...mark, ...patch });
    return true;
  }

  restyleShape(patch: Patch<ShapeMark>, delay = 0): void {
    const target = this.selectedOf('shape');
    if (!target) return;
    const { tool, options } = this.editor.snapshot();
    if (target.mark.marker && !(tool === 'pen' && options.penKind === 'box')) return;
    if (this.patchAt(target.index, target.mark, patch)) this.afterShapeChange(target.index, delay);
  }

  private afterShapeChange(index: number, delay: number): void {
    const revise = (): void => this.sendRevise(index);
    if (delay > 0) this.editor.sendLater(delay, index, revise);
    else revise();
  }

  /** The host hears of a restyled shape in its turn, after the changes made before it. */
  private sendRevise(index: number): void {
    this.editor.sendEdit(() => this.revise(index)).catch(this.report);
  }

  private revise(index: number): Promise<unknown> {
    const editor = this.editor;
    const mark = editor.marks[index];
    const stage = editor.env.stage();
    if (mark?.kind !== 'shape' || !stage) return Promise.resolve();
    editor.env.marksSent();
    return editor.invoke('revise_rectangle', {
      stageWidth: stage.width,
      color: mark.color,
      stroke: mark.stroke,
      shape: mark.shape,
      line: mark.line,
      radius: mark.shape === 'rect' ? mark.radius : 0,
      fill: mark.fill,
      index: hostIndex(editor.marks, index),
    });
  }

  private sendReshape(index: number): void {
    this.editor.sendEdit(() => this.reshape(index)).catch(this.report);
  }

  private reshape(index: number): Promise<unknown> {
    const editor = this.editor;
    const mark = editor.marks[index];
    const stage = editor.env.stage();
    if (mark?.kind !== 'shape' || !stage) return Promise.resolve();
    editor.env.marksSent();
    return editor.invoke('reshape_rectangle', {
      x: mark.x,
      y: mark.y,
      width: mark.width,
      height: mark.height,
      stageWidth: stage.boundsWidth,
      stageHeight: stage.boundsHeight,
      rotation: mark.rotation,
      shape: mark.shape,
      index: hostIndex(editor.marks, index),
    });
  }

  restylePen(patch: Patch<PenMark>, delay = optionDelayMs): void {
    const target = this.selectedOf('pen');
    if (!target) return;
    if (this.patchAt(target.index, target.mark, patch)) this.editor.sendLater(delay, target.index);
  }

  restyleLine(patch: Patch<LineMark>, delay = optionDelayMs): void {
    if (this.editor.snapshot().line) return;
    const target = this.selectedOf('line');
    if (!target) return;
    if (this.patchAt(target.index, target.mark, patch)) this.editor.sendLater(delay, target.index);
  }

  private stepTarget(): { index: number; mark: StepMark } | null {
    const editing = this.editor.snapshot().editingStep;
    const mark = editing === null ? undefined : this.editor.marks[editing];
    if (editing !== null && mark?.kind === 'step') return { index: editing, mark };
    return this.selectedOf('step');
  }

  restyleStep(patch: Patch<StepMark>): void {
    const target = this.stepTarget();
    if (!target) return;
    if (this.patchAt(target.index, target.mark, patch)) this.editor.sendLater(optionDelayMs, target.index);
  }

  private textTarget(): { index: number; mark: TextMark } | null {
    const editing = this.editor.snapshot().editingText;
    const mark = editing === null ? undefined : this.editor.marks[editing];
    if (editing !== null && mark?.kind === 'text') return { index: editing, mark };
    return this.selectedOf('text');
  }

  restyleText(patch: Patch<TextMark>): void {
    const target = this.textTarget();
    if (!target) return;
    if (this.patchAt(target.index, target.mark, patch)) this.editor.sendLater(optionDelayMs, target.index);
  }

  /** The list's watermark: created by its first change, updated by later ones. */
  restyleWatermark(patch: Patch<WatermarkMark>, fromBar: boolean, typing = false): void {
    const editor = this.editor;
    const index = editor.marks.findIndex((mark) => mark.kind === 'watermark');
    if (index < 0) {
      editor.addAndSend(newWatermark(editor.options, patch), false);
      return;
    }
    const mark = editor.marks[index] as WatermarkMark;
    if (fromBar) editor.coalesce();
    editor.replaceAt(index, { ...mark, ...patch });
    editor.sendLater(typing ? typingDelayMs : optionDelayMs, index);
  }

  /** The date button: the local date and time after the watermark's text. */
  appendDate(now: Date): void {
    const editor = this.editor;
    const current = editor.marks.find((mark): mark is WatermarkMark => mark.kind === 'watermark')?.text ?? editor.options.watermarkText;
    const stamp = localStamp(now);
    const text = current.trim() === '' ? stamp : `${current} ${stamp}`;
    editor.setOptions({ watermarkText: text });
    this.restyleWatermark({ text }, true);
  }

  /** The last cover of the current cover shape; each change starts its own undo step. */
  restyleCover(patch: Patch<CoverMark>): void {
    const editor = this.editor;
    const index = editor.marks.length - 1;
    const mark = editor.marks[index];
    if (mark?.kind !== 'cover' || mark.shape !== editor.options.coverShape) return;
    editor.endBurst();
    if (this.patchAt(index, mark, patch)) editor.sendLater(optionDelayMs, index);
  }

  setStrokeWidth(value: number): void {
    const editor = this.editor;
    const { tool, options } = editor.snapshot();
    if (tool === 'pen' && options.penKind === 'box') return;
    const stroke = Math.min(50, Math.max(1, Math.round(Number.isFinite(value) ? value : options.stroke)));
    editor.setOptions({ stroke });
    if (tool === 'arrow') this.restyleLine({ stroke });
    else if (tool === 'pen') this.restylePen({ stroke });
    else this.restyleShape({ stroke }, optionDelayMs);
  }

  /** Whether the corner radius applies: not to a selected ellipse or circle, nor to the ellipse kind. */
  radiusEnabled(): boolean {
    const mark = this.editor.selected();
    if (mark?.kind === 'shape') return mark.shape === 'rect';
    return this.editor.options.shapeKind !== 'ellipse';
  }

  setCornerRadius(value: number): void {
    const editor = this.editor;
    const radius = Math.min(90, Math.max(0, Math.round(Number.isFinite(value) ? value : editor.options.radius)));
    editor.setOptions({ radius });
    const mark = editor.selected();
    if (mark?.kind === 'shape' && mark.shape === 'rect' && !mark.marker) this.restyleShape({ radius }, optionDelayMs);
  }

  setPenKind(kind: PenKind): void {
    const editor = this.editor;
    editor.setOptions({ penKind: kind });
    editor.setOpenMenu(null);
    const target = this.selectedOf('pen');
    if (!target || kind === 'box') return;
    const highlight = kind === 'highlight';
    const o = editor.options;
    const color = inPalette(highlight ? 'highlighter' : 'main', target.mark.color) ? target.mark.color : highlight ? o.highlightColor : o.penColor;
    editor.setOptions(highlight ? { highlightColor: color } : { penColor: color });
    this.restylePen({ highlight, color, line: o.penLine, blend: o.blend });
  }

  // ---- the step's mini toolbar: discrete changes, sent at once ----------------------------

  private stepChange(index: number, next: StepMark | null): void {
    const editor = this.editor;
    editor.pushHistory();
    const marks = next ? editor.marks.map((mark, i) => (i === index ? next : mark)) : editor.marks.filter((_, i) => i !== index);
    editor.setMarks(marks, next ? index : marks.length - 1);
    if (!next) editor.update({ editingStep: null, editingCallout: null });
    editor.send();
  }

  stepNumber(index: number, delta: 1 | -1): void {
    const mark = this.editor.marks[index];
    if (mark?.kind !== 'step') return;
    const n = Math.min(999, Math.max(1, mark.n + delta));
    if (n !== mark.n) this.stepChange(index, { ...mark, n });
  }

  stepDelete(index: number): void {
    if (this.editor.marks[index]?.kind === 'step') this.stepChange(index, null);
  }

  stepArrow(index: number): void {
    const mark = this.editor.marks[index];
    if (mark?.kind === 'step') this.stepChange(index, { ...mark, arrow: !mark.arrow });
  }

  /** First press adds an empty callout and edits it; later, a blank one goes, a written one is edited. */
  stepCallout(index: number): void {
    const mark = this.editor.marks[index];
    if (mark?.kind !== 'step') return;
    if (mark.callout === null) {
      this.stepChange(index, { ...mark, callout: '' });
      this.editor.update({ editingCallout: index });
    } else if (mark.callout.trim() === '') {
      this.stepChange(index, { ...mark, callout: null });
      this.editor.update({ editingCallout: null });
    } else this.editor.update({ editingCallout: index });
  }

  typeCallout(index: number, text: string): void {
    const editor = this.editor;
    const mark = editor.marks[index];
    if (mark?.kind !== 'step' || mark.callout === text) return;
    editor.cancelPending();
    editor.replaceAt(index, { ...mark, callout: text });
    editor.send();
  }

  /** Removes every mark but the erases that reach the picture. */
  eraseAll(): void {
    const editor = this.editor;
    const kept = editor.marks.filter((mark) => mark.kind === 'erase' && mark.original);
    if (kept.length === editor.marks.length) return;
    editor.pushHistory();
    for (const mark of editor.marks) if (!kept.includes(mark)) editor.live?.remove(mark);
    editor.setMarks(kept, -1);
    editor.leaveEditing();
    editor.send();
  }

  /** Choosing the watermark kind shows the list's watermark in the bar. */
  chooseTextKind(kind: 'text' | 'watermark'): void {
    const editor = this.editor;
    editor.endTextEditing();
    editor.setOptions({ textKind: kind });
    editor.setOpenMenu(null);
    const mark = editor.marks.find((item): item is WatermarkMark => item.kind === 'watermark');
    if (kind === 'watermark' && mark) {
      editor.setOptions({ watermarkText: mark.text, textSize: mark.size, font: mark.font, watermarkOpacity: mark.opacity, place: mark.place });
    }
  }
}
