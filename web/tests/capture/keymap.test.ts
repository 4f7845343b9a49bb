import { describe, expect, it } from 'vitest';
import { cancelsKey, decideKey, type KeyFacts, type KeyViewFacts } from '../../views/capture/keymap';

const key = (name: string, change: Partial<KeyFacts> = {}): KeyFacts => ({
  key: name, shift: false, control: false, meta: false, alt: false, composing: false, editable: false,
  inputTarget: false, ...change,
});
const choosing: KeyViewFacts = {
  committed: false, editorMode: false, longMode: false, autoScrolling: false, autoStopKey: null, recordingMode: false,
  toolChosen: false, recognitionOpen: false, lineInProgress: false, keepClipboard: false,
};
const done: KeyViewFacts = { ...choosing, committed: true };

describe('capture key map', () => {
  const table: [string, KeyFacts, KeyViewFacts, string, boolean][] = [
    ['Escape closes after sending marks', key('Escape'), done, 'flush-and-close', true],
    ['Escape stops automatic scrolling first', key('Escape'), { ...done, autoScrolling: true, editorMode: true }, 'stop-auto-scroll', true],
    ['Escape in the editor closes', key('Escape'), { ...done, editorMode: true, lineInProgress: true }, 'close', true],
    ['Escape abandons a line in progress', key('Escape'), { ...done, lineInProgress: true }, 'cancel-line', true],
    ['Escape clears a recording tool', key('Escape'), { ...done, recordingMode: true, toolChosen: true }, 'clear-tool', true],
    ['arrows nudge the long page', key('ArrowDown'), { ...done, longMode: true }, 'nudge-page', true],
    ['arrows typed into the recognised text move its caret', key('ArrowDown', { editable: true, inputTarget: true }), { ...done, longMode: true, recognitionOpen: true }, 'none', false],
    ['arrows with Control do not', key('ArrowDown', { control: true }), { ...done, longMode: true }, 'none', false],
    ['Tab steps the level while choosing', key('Tab'), choosing, 'step-level', true],
    ['Tab in a text field does nothing', key('Tab', { editable: true }), choosing, 'none', false],
    ['Tab after commit does nothing', key('Tab'), done, 'none', false],
    ['Backspace deletes a mark', key('Backspace'), done, 'delete-mark', false],
    ['Enter copies when committed', key('Enter'), done, 'copy', true],
    ['Enter that stopped the scrolling in the host only stops it here', key('Enter'), { ...done, longMode: true, autoStopKey: 'Enter' }, 'stop-auto-scroll', true],
    ['Enter after another key stopped the scrolling in the host copies', key('Enter'), { ...done, longMode: true, autoStopKey: 'Escape' }, 'copy', true],
    ['Escape that stopped the scrolling in the host only stops it here', key('Escape'), { ...done, longMode: true, autoStopKey: 'Escape' }, 'stop-auto-scroll', true],
    ['Enter finishes a line first', key('Enter'), { ...done, lineInProgress: true }, 'finish-line', true],
    ['Enter in a text field does not copy', key('Enter', { editable: true, inputTarget: true }), done, 'none', false],
    ['Enter while choosing is only cancelled', key('Enter'), choosing, 'none', true],
    ['Control+C goes to the open recognition panel', key('c', { control: true }), { ...done, recognitionOpen: true }, 'recognition-key', false],
    ['Control+C copies when committed', key('c', { control: true }), done, 'copy', true],
    ['Control+C while choosing is only cancelled', key('c', { control: true }), choosing, 'none', true],
    ['keys in an input stop there', key('c', { inputTarget: true }), choosing, 'none', false],
    ['C copies the colour', key('c'), choosing, 'copy-colour', true],
    ['Shift+C switches the format', key('C', { shift: true }), choosing, 'switch-colour-format', true],
    ['C after commit does nothing', key('c'), done, 'none', false],
    ['Control+Z undoes', key('z', { control: true }), done, 'undo', true],
    ['Control+Shift+Z redoes', key('Z', { control: true, shift: true }), done, 'redo', true],
    ['Control+Shift+Z in recording mode is only cancelled', key('Z', { control: true, shift: true }), { ...done, recordingMode: true }, 'none', true],
    ['Control+Y redoes', key('y', { control: true }), done, 'redo', true],
    ['composing keys are ignored', key('Escape', { composing: true }), done, 'none', false],
  ];
  it.each(table)('%s', (_name, facts, view, kind, cancelled) => {
    const action = decideKey(facts, view);
    expect(action.kind).toBe(kind);
    expect(cancelsKey(action)).toBe(cancelled);
  });

  it('closes without sending marks again once the clipboard is to be kept', () => {
    expect(decideKey(key('Escape'), { ...done, keepClipboard: true })).toEqual({ kind: 'flush-and-close', flush: false });
  });
});
