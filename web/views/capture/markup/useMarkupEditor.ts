// The markup editor as the capture view uses it: one editor per view, fed
// with the view's stage, picture and committed region, and the handlers the
// view routes its pointer events and keys to.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type MouseEvent, type RefObject } from 'react';
import { hostSend, useHostEvent } from '../../../runtime/bridge';
import { markupMode } from '../modes/markup';
import { useModeOf, type ModeStore } from '../modes/store';
import type { Rect } from '../geometry';
import { captureErrorMessage } from '../texts';
import type { PageMessage } from '../../../runtime/i18n';
import { insideBox } from './boxes';
import { MarkupEditor, type EditorEnv, type EditorSnapshot } from './editor';
import { EraseFiller, type Patch } from './eraseFillState';
import { MaskCache } from './eraseMasks';
import type { LayerActions } from './MarkLayers';
import { Restyler } from './restyle';
import { ToolHandlers } from './tools';
import type { Point } from './types';
import './texts';

export interface MarkupViewFacts {
  /** The view's mode store: the toolbar writes the chosen tool there, the editor what the toolbar and keys need. */
  modes: ModeStore;
  stageRef: RefObject<HTMLDivElement>;
  canvasRef: RefObject<HTMLCanvasElement>;
  /** The committed region, or null before a commit. */
  selection: Rect | null;
  recording: boolean;
  showError(message: PageMessage): void;
  marksSent(): void;
}

export interface MarkupController {
  editor: MarkupEditor;
  tools: ToolHandlers;
  restyler: Restyler;
  state: EditorSnapshot;
  masks: MaskCache;
  patches: Patch[];
  actions: LayerActions;
  /** Routes a stage press to the chosen tool; tells whether it took it. */
  press(point: Point, event: MouseEvent): boolean;
  move(point: Point, shift: boolean): void;
  release(): void;
  /** A new capture or a new picture: no marks, and nothing kept of the old picture. */
  reset(): void;
  /** Whether the current tool may delete the current mark (the key-hint chip's "delete"). */
  canDeleteCurrent(): boolean;
  /**
   * Sends the marks before copy, pin, save and close. A mark still being drawn is finished first: the
   * key can reach the page before the release that ends the drag, and the user already sees the mark.
   */
  flush(): Promise<void>;
}

function stageFacts(stage: HTMLDivElement | null, canvas: HTMLCanvasElement | null): ReturnType<EditorEnv['stage']> {
  if (!stage) return null;
  const box = stage.getBoundingClientRect();
  const width = stage.offsetWidth;
  const height = stage.offsetHeight;
  const scale = canvas && canvas.width > 0 && width > 0 ? canvas.width / width : 1;
  return { width, height, boundsWidth: box.width, boundsHeight: box.height, scale };
}

export function useMarkupEditor(facts: MarkupViewFacts): MarkupController {
  const latest = useRef(facts);
  latest.current = facts;
  const parts = useMemo(() => {
    const env: EditorEnv = {
      stage: () => stageFacts(latest.current.stageRef.current, latest.current.canvasRef.current),
      selection: () => latest.current.selection,
      recording: () => latest.current.recording,
      openCallout: () => {
        const area = latest.current.stageRef.current?.querySelector<HTMLTextAreaElement>('textarea[data-callout]');
        return area ? { index: Number(area.dataset.callout), text: area.value } : null;
      },
      report: (failure) => latest.current.showError(captureErrorMessage('error.annotate', failure)),
      marksSent: () => latest.current.marksSent(),
      focusWindow: () => window.focus(),
    };
    const editor = new MarkupEditor(env, hostSend);
    const tools = new ToolHandlers(editor);
    const restyler = new Restyler(editor, tools);
    const filler = new EraseFiller();
    tools.onKeepPristine = () => filler.keepPristine(latest.current.canvasRef.current);
    return { editor, tools, restyler, filler, masks: new MaskCache() };
  }, []);
  const { editor, tools, restyler, filler, masks } = parts;
  const state = useSyncExternalStore(editor.subscribe, editor.snapshot);
  const [patches, setPatches] = useState<Patch[]>([]);
  const [mode, setMode] = useModeOf(facts.modes, markupMode);

  useEffect(() => () => editor.dispose(), [editor]);

  // The toolbar chooses the tool; what leaves with the old one is the editor's business.
  useEffect(() => editor.chooseTool(mode.tool), [mode.tool]);
  const canUndo = editor.canUndo();
  const canRedo = editor.canRedo();
  const lineInProgress = state.line !== null;
  useEffect(() => {
    setMode((current) =>
      current.canUndo === canUndo && current.canRedo === canRedo && current.lineInProgress === lineInProgress
        ? current
        : { ...current, canUndo, canRedo, lineInProgress },
    );
  }, [canUndo, canRedo, lineInProgress]);

  const reset = (): void => {
    editor.reset();
    masks.clear();
    filler.forget();
    setPatches([]);
  };
  // A new capture starts with no marks and no history.
  useHostEvent('capture-began', reset);

  const marks = state.history.marks;
  const selection = facts.selection;
  useEffect(() => {
    const stage = facts.stageRef.current;
    const size = { width: stage?.offsetWidth ?? 0, height: stage?.offsetHeight ?? 0 };
    setPatches(filler.update(facts.canvasRef.current, marks, selection, size));
    // The fill follows the list and the selection box only.
  }, [marks, selection?.x, selection?.y, selection?.width, selection?.height]);

  const actions: LayerActions = {
    handlePress: (index, handle, event) => {
      const point = pointOf(facts.stageRef.current, event);
      if (point) tools.handlePress(index, handle, point);
    },
    stepPress: (index, event) => {
      event.stopPropagation();
      const point = pointOf(facts.stageRef.current, event);
      if (point && event.button === 0) tools.stepPress(index, point);
    },
    textPress: (index) => tools.textPress(index),
    typeText: (index, text) => tools.typeText(index, text),
    finishText: () => editor.endTextEditing(),
    editCallout: (index) => editor.update({ editingCallout: index }),
    typeCallout: (index, text) => restyler.typeCallout(index, text),
    leaveCallout: () => editor.update({ editingCallout: null }),
    stepNumber: (index, delta) => restyler.stepNumber(index, delta),
    stepDelete: (index) => restyler.stepDelete(index),
    stepCallout: (index) => restyler.stepCallout(index),
    stepArrow: (index) => restyler.stepArrow(index),
  };

  return {
    editor,
    tools,
    restyler,
    state,
    masks,
    patches,
    actions,
    press: (point, event) => {
      const current = editor.snapshot();
      if (!current.tool || !selection) return false;
      if (event.button !== 0) return true;
      // With a line in progress, a press outside still places its next point, clamped into the selection.
      if (!insideBox(point, selection) && !current.line) return true;
      tools.pointerDown(point, { shift: event.shiftKey, double: event.detail === 2 });
      return true;
    },
    move: (point, shift) => {
      if (editor.snapshot().tool) tools.pointerMove(point, shift);
    },
    release: () => tools.pointerUp(),
    reset,
    flush: () => {
      tools.pointerUp();
      return editor.flushMarks();
    },
    canDeleteCurrent: () => {
      const current = editor.snapshot();
      const mark = current.tool === 'step' ? (current.editingStep === null ? null : marks[current.editingStep]) : editor.selected();
      return mark ? tools.toolOwns(mark) : false;
    },
  };
}

function pointOf(stage: HTMLDivElement | null, event: MouseEvent): Point | null {
  if (!stage) return null;
  const box = stage.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) return null;
  return {
    x: ((event.clientX - box.left) * stage.offsetWidth) / box.width,
    y: ((event.clientY - box.top) * stage.offsetHeight) / box.height,
  };
}
