// What every tool's option bar works with: the editor, its restyler and the snapshot to show, and the
// rule for which way a menu of the bar opens.

import type { EditorSnapshot, MarkupEditor } from './editor';
import type { Restyler } from './restyle';

export interface BarContext {
  editor: MarkupEditor;
  restyler: Restyler;
  state: EditorSnapshot;
  recording: boolean;
  /** Whether a menu needing this much room opens upward from the bar's row. */
  up(need: number): boolean;
}
