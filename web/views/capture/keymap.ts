// The key map of the capture window as a pure decision: the facts of one key
// press and of the view go in, the one action to take comes out. Rows are
// tested in order and the first that matches ends the handling.

export interface KeyFacts {
  key: string;
  shift: boolean;
  control: boolean;
  meta: boolean;
  alt: boolean;
  composing: boolean;
  /** The target takes typing: a text-like input, a text area, a drop-down list or editable content. */
  editable: boolean;
  /** The target is an input or a text area of any kind. */
  inputTarget: boolean;
}

export interface KeyViewFacts {
  committed: boolean;
  editorMode: boolean;
  longMode: boolean;
  autoScrolling: boolean;
  /** The key that stopped the automatic scrolling in the host and is still on its way here. */
  autoStopKey: string | null;
  recordingMode: boolean;
  toolChosen: boolean;
  recognitionOpen: boolean;
  lineInProgress: boolean;
  keepClipboard: boolean;
}

export type KeyAction =
  | { kind: 'none'; cancel: boolean }
  | { kind: 'stop-auto-scroll' }
  | { kind: 'close' }
  | { kind: 'cancel-line' }
  | { kind: 'clear-tool' }
  | { kind: 'recognition-back' }
  | { kind: 'flush-and-close'; flush: boolean }
  | { kind: 'nudge-page'; key: string }
  | { kind: 'step-level' }
  | { kind: 'delete-mark' }
  | { kind: 'finish-line' }
  | { kind: 'copy' }
  | { kind: 'recognition-key' }
  | { kind: 'copy-colour' }
  | { kind: 'switch-colour-format' }
  | { kind: 'undo' }
  | { kind: 'redo' };

const nothing: KeyAction = { kind: 'none', cancel: false };
const arrows = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);

/** Whether the key stops the automatic scrolling: it runs, or the key is the one that stopped it. */
function stopsScrolling(key: string, view: KeyViewFacts): boolean {
  return view.autoScrolling || view.autoStopKey === key;
}

function escapeAction(view: KeyViewFacts): KeyAction {
  if (stopsScrolling('Escape', view)) return { kind: 'stop-auto-scroll' };
  if (view.editorMode) return { kind: 'close' };
  if (view.lineInProgress) return { kind: 'cancel-line' };
  if (view.recordingMode && view.toolChosen) return { kind: 'clear-tool' };
  if (view.recognitionOpen) return { kind: 'recognition-back' };
  return { kind: 'flush-and-close', flush: !view.keepClipboard };
}

export function decideKey(k: KeyFacts, view: KeyViewFacts): KeyAction {
  if (k.composing) return nothing;
  const primary = k.control || k.meta;
  const anyModifier = primary || k.alt || k.shift;
  const letter = k.key.length === 1 ? k.key.toLowerCase() : '';
  if (k.key === 'Escape') return escapeAction(view);
  // Arrows typed into a text field (the recognised text among them) move its caret.
  if (arrows.has(k.key) && !primary && !k.alt && !k.editable && view.longMode && view.committed) {
    return { kind: 'nudge-page', key: k.key };
  }
  if (k.key === 'Tab' && !primary && !k.alt) {
    if (!view.committed && !view.recognitionOpen && !k.editable) return { kind: 'step-level' };
    return nothing;
  }
  if ((k.key === 'Backspace' || k.key === 'Delete') && !anyModifier) {
    if (!k.editable && view.committed && !view.recognitionOpen) return { kind: 'delete-mark' };
    return nothing;
  }
  if (k.key === 'Enter' && !anyModifier) {
    if (k.editable) return nothing;
    if (view.lineInProgress) return { kind: 'finish-line' };
    if (stopsScrolling('Enter', view)) return { kind: 'stop-auto-scroll' };
    if (view.committed && !view.recognitionOpen) return { kind: 'copy' };
    return { kind: 'none', cancel: true };
  }
  if (primary && !k.alt && view.recognitionOpen && (letter === 'c' || letter === 'x' || letter === 'a')) {
    return { kind: 'recognition-key' };
  }
  if (k.inputTarget) return nothing;
  // The web view's own copy would replace the capture on the clipboard with an empty selection, so
  // Control+C is the copy action once a region is committed and does nothing before.
  if (primary && !k.alt && letter === 'c') return view.committed ? { kind: 'copy' } : { kind: 'none', cancel: true };
  if (letter === 'c' && !primary && !k.alt) {
    if (view.committed) return nothing;
    return k.shift ? { kind: 'switch-colour-format' } : { kind: 'copy-colour' };
  }
  if (primary && letter === 'z') {
    if (k.shift) return view.recordingMode ? { kind: 'none', cancel: true } : { kind: 'redo' };
    return { kind: 'undo' };
  }
  if (primary && letter === 'y') return view.recordingMode ? { kind: 'none', cancel: true } : { kind: 'redo' };
  return nothing;
}

/** Whether an action's key press is cancelled (kept from the page's default handling). */
export function cancelsKey(action: KeyAction): boolean {
  if (action.kind === 'none') return action.cancel;
  // Deleting is cancelled only when something was deleted; the caller decides.
  return action.kind !== 'delete-mark' && action.kind !== 'recognition-key';
}

const plainInputTypes = new Set(['range', 'checkbox', 'radio', 'button', 'color', 'submit', 'reset', 'image']);

/** Reads the editable and input facts of a key event's target. */
export function targetFacts(target: EventTarget | null): { editable: boolean; inputTarget: boolean } {
  if (!(target instanceof HTMLElement)) return { editable: false, inputTarget: false };
  if (target instanceof HTMLInputElement) {
    return { editable: !plainInputTypes.has(target.type.toLowerCase()), inputTarget: true };
  }
  if (target instanceof HTMLTextAreaElement) return { editable: true, inputTarget: true };
  if (target instanceof HTMLSelectElement) return { editable: true, inputTarget: false };
  return { editable: target.isContentEditable, inputTarget: false };
}
