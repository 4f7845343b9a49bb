// The capture window's keys: a key handler and a key-up handler on the window
// (both keep the Shift state, which pins the hovered target), and the wheel,
// which steps element levels. The key map decides; this hook carries out the
// action it names. Listeners are installed once per mount and reach the latest
// render through a ref.

import { useEffect, useRef } from 'react';
import { inHost } from '../../runtime/bridge';
import { cancelsKey, decideKey, targetFacts, type KeyAction, type KeyFacts, type KeyViewFacts } from './keymap';
import { watchPointerOrder } from './pointerOrder';

export interface KeyActions {
  close(): void;
  /** Escape: the mark-up editor sends its marks first unless the clipboard is to stay. */
  flushAndClose(flush: boolean): void;
  stepLevel(): void;
  copy(): void;
  copyColour(): void;
  switchColourFormat(): void;
  // The keys of the modes (capture/modeParts.tsx), given by the modes present.
  /** Escape while text recognition is open: it closes its innermost part. */
  recognitionBack?(): void;
  /** Ctrl+C, Ctrl+X or Ctrl+A while text recognition is open. */
  recognitionKey?(event: KeyboardEvent): void;
  /** The mark-up editor's keys. */
  cancelLine?(): void;
  finishLine?(): void;
  /** Tells whether a mark was deleted, which then cancels the key. */
  deleteMark?(): boolean;
  undo?(): void;
  redo?(): void;
  /** Long capture: an arrow key scrolls the page under the selection a little. */
  nudgePage?(key: string): void;
  /** Enter or Escape while automatic scrolling runs or was just stopped by that key: `key` names it. */
  stopAutoScroll?(key: string): void;
}

export interface CaptureKeysOptions {
  /** What the key map needs to know of the view right now. */
  view(): KeyViewFacts;
  /** The commit of a selection on its way to the host, if any (see `keyDown`). */
  commitInFlight?(): Promise<unknown> | null;
  setShift(held: boolean): void;
  wheel(event: WheelEvent): void;
  actions: KeyActions;
}

function runKey(action: KeyAction, actions: KeyActions, event: KeyboardEvent): void {
  switch (action.kind) {
    case 'close':
      actions.close();
      break;
    case 'flush-and-close':
      actions.flushAndClose(action.flush);
      break;
    case 'step-level':
      actions.stepLevel();
      break;
    case 'copy':
      actions.copy();
      break;
    case 'copy-colour':
      actions.copyColour();
      break;
    case 'switch-colour-format':
      actions.switchColourFormat();
      break;
    case 'recognition-back':
      actions.recognitionBack?.();
      break;
    case 'recognition-key':
      actions.recognitionKey?.(event);
      break;
    case 'cancel-line':
      actions.cancelLine?.();
      break;
    case 'finish-line':
      actions.finishLine?.();
      break;
    case 'undo':
      actions.undo?.();
      break;
    case 'redo':
      actions.redo?.();
      break;
    case 'nudge-page':
      actions.nudgePage?.(action.key);
      break;
    case 'stop-auto-scroll':
      actions.stopAutoScroll?.(event.key);
      break;
    default:
      break;
  }
}

/** The actions that read the marks: they wait for the presses that came before their key. */
const afterPresses = new Set<KeyAction['kind']>(['copy', 'flush-and-close', 'finish-line', 'undo', 'redo']);

/** A long capture copies its stitched picture, which no press changes: its copy need not wait. */
function waitsForPresses(action: KeyAction, view: KeyViewFacts): boolean {
  return afterPresses.has(action.kind) && !(action.kind === 'copy' && view.longMode);
}

export function useCaptureKeys(options: CaptureKeysOptions): void {
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    if (!inHost()) return undefined;
    const order = watchPointerOrder(window);
    // Decided again once the presses are in: one of them may have started a line that Enter finishes.
    const runAfterPresses = async (facts: KeyFacts, event: KeyboardEvent): Promise<void> => {
      await order.settled();
      const { view, actions } = latest.current;
      const action = decideKey(facts, view());
      if (action.kind === 'delete-mark') actions.deleteMark?.();
      else runKey(action, actions, event);
    };
    const keyDown = (event: KeyboardEvent): void => {
      latest.current.setShift(event.shiftKey);
      if (event.isComposing) return;
      const facts = {
        key: event.key,
        shift: event.shiftKey,
        control: event.ctrlKey,
        meta: event.metaKey,
        alt: event.altKey,
        composing: event.isComposing,
        ...targetFacts(event.target),
      };
      // A key pressed right after the drag that selects (Control+C at once) may come while the
      // commit is still on its way to the host: it is decided once the region is committed.
      const committing = latest.current.commitInFlight?.();
      if (committing) {
        event.preventDefault();
        void committing.then(() => decideAndRun(facts, event), () => decideAndRun(facts, event));
        return;
      }
      decideAndRun(facts, event);
    };
    const decideAndRun = (facts: KeyFacts, event: KeyboardEvent): void => {
      const { view, actions } = latest.current;
      const viewFacts = view();
      const action = decideKey(facts, viewFacts);
      if (cancelsKey(action)) event.preventDefault();
      if (action.kind === 'delete-mark') {
        if (actions.deleteMark?.()) event.preventDefault();
        return;
      }
      if (waitsForPresses(action, viewFacts)) void runAfterPresses(facts, event);
      else runKey(action, actions, event);
    };
    const keyUp = (event: KeyboardEvent): void => latest.current.setShift(event.shiftKey);
    const wheel = (event: WheelEvent): void => latest.current.wheel(event);
    window.addEventListener('keydown', keyDown);
    window.addEventListener('keyup', keyUp);
    window.addEventListener('wheel', wheel, { passive: false });
    return () => {
      order.dispose();
      window.removeEventListener('keydown', keyDown);
      window.removeEventListener('keyup', keyUp);
      window.removeEventListener('wheel', wheel);
    };
  }, []);
}
