// The mark-up editor's mode: the tool the user chose on the toolbar (none
// while the region is only selected) and what the toolbar and the key map
// need of the editor. The editor writes the rest once it draws marks.

import { defineMode } from './store';

export type MarkupTool = 'rect' | 'pen' | 'arrow' | 'step' | 'text' | 'cover' | 'erase';

export interface MarkupState {
  tool: MarkupTool | null;
  canUndo: boolean;
  canRedo: boolean;
  /** A line is being drafted point by point: Escape cancels it and Enter finishes it. */
  lineInProgress: boolean;
}

export const markupMode = defineMode<MarkupState>('markup', {
  tool: null,
  canUndo: false,
  canRedo: false,
  lineInProgress: false,
});

/** Choosing the chosen tool again puts it down. */
export function toggleTool(state: MarkupState, tool: MarkupTool): MarkupState {
  return { ...state, tool: state.tool === tool ? null : tool };
}
