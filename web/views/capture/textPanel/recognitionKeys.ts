// Ctrl+C, Ctrl+X and Ctrl+A while text recognition is open: copying from the
// panel's text box, from the panel's text, or from the quick layer (what is
// selected on it, else every line), without closing the capture.

import { layerSelectionText } from './QuickLayer';
import { allLinesText } from './recognitionLogic';
import type { Recognition } from './useRecognition';

function isTextBox(target: EventTarget | null): target is HTMLTextAreaElement {
  return target instanceof HTMLTextAreaElement && target.classList.contains('ocr-text');
}

function copyFromTextBox(event: KeyboardEvent, box: HTMLTextAreaElement, rec: Recognition, cut: boolean): void {
  const { selectionStart: start, selectionEnd: end, value } = box;
  const selected = value.slice(start, end);
  if (cut && selected === '') return;
  event.preventDefault();
  rec.copyAndStay(selected || value);
  if (!cut) return;
  rec.setText(value.slice(0, start) + value.slice(end));
  // The caret goes where the cut text began, once the box shows the new text.
  requestAnimationFrame(() => box.setSelectionRange(start, start));
}

export function handleRecognitionKey(event: KeyboardEvent, rec: Recognition, layer: HTMLElement | null): void {
  const letter = event.key.toLowerCase();
  if (isTextBox(event.target)) {
    if (letter === 'c' || letter === 'x') copyFromTextBox(event, event.target, rec, letter === 'x');
    return;
  }
  const editable = event.target instanceof HTMLInputElement || event.target instanceof HTMLTextAreaElement;
  if (letter === 'c') {
    event.preventDefault();
    if (rec.mode === 'precise') {
      rec.copyAndStay(rec.text);
      return;
    }
    const lines = rec.phase?.phase === 'done' ? rec.phase.lines : [];
    const selected = layer ? layerSelectionText(layer, window.getSelection()) : null;
    rec.copyAndStay(selected || allLinesText(lines));
  } else if (letter === 'a' && rec.mode === 'quick' && layer && !editable) {
    event.preventDefault();
    const range = document.createRange();
    range.selectNodeContents(layer);
    const selection = window.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
  }
}
