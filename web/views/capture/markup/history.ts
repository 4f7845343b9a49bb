// The list of marks and its undo history as a reducer: every change builds a
// new state, so the lists kept on the stacks stay as they were.

import type { PageMark } from './types';

export interface MarkHistory {
  marks: PageMark[];
  /** The selected index; an invalid one means the last mark. */
  selected: number;
  undo: PageMark[][];
  redo: PageMark[][];
  /** Rises on every change of either stack, to redraw the undo and redo buttons. */
  version: number;
  /** Inside a burst of option changes that share one undo step. */
  coalescing: boolean;
}

export const emptyHistory: MarkHistory = { marks: [], selected: -1, undo: [], redo: [], version: 0, coalescing: false };

export type HistoryAction =
  | { type: 'set'; marks: PageMark[]; selected?: number }
  | { type: 'select'; index: number }
  | { type: 'push' }
  | { type: 'coalesce' }
  | { type: 'end-burst' }
  | { type: 'drag-end'; snapshot: PageMark[] }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'pop-push' }
  | { type: 'forget'; mark: PageMark };

function pushed(state: MarkHistory): MarkHistory {
  return { ...state, undo: [...state.undo, [...state.marks]], redo: [], coalescing: false, version: state.version + 1 };
}

export function historyReducer(state: MarkHistory, action: HistoryAction): MarkHistory {
  switch (action.type) {
    case 'set':
      return { ...state, marks: action.marks, selected: action.selected ?? state.selected };
    case 'select':
      return { ...state, selected: action.index };
    case 'push':
      return pushed(state);
    case 'coalesce':
      return state.coalescing ? state : { ...pushed(state), coalescing: true };
    case 'end-burst':
      return state.coalescing ? { ...state, coalescing: false } : state;
    case 'drag-end':
      if (JSON.stringify(action.snapshot) === JSON.stringify(state.marks)) return state;
      return { ...state, undo: [...state.undo, action.snapshot], redo: [], version: state.version + 1 };
    case 'undo': {
      const previous = state.undo[state.undo.length - 1];
      if (!previous) return state;
      return {
        marks: previous,
        selected: previous.length - 1,
        undo: state.undo.slice(0, -1),
        redo: [...state.redo, [...state.marks]],
        version: state.version + 1,
        coalescing: false,
      };
    }
    case 'redo': {
      const next = state.redo[state.redo.length - 1];
      if (!next) return state;
      return {
        marks: next,
        selected: next.length - 1,
        undo: [...state.undo, [...state.marks]],
        redo: state.redo.slice(0, -1),
        version: state.version + 1,
        coalescing: false,
      };
    }
    case 'pop-push':
      return { ...state, undo: state.undo.slice(0, -1), version: state.version + 1 };
    case 'forget': {
      const without = (list: PageMark[]): PageMark[] => list.filter((mark) => mark !== action.mark);
      return { ...state, undo: state.undo.map(without), redo: state.redo.map(without), version: state.version + 1 };
    }
  }
}

/** The selected mark: the one at the index when valid, else the last. */
export function selectedMark(state: Pick<MarkHistory, 'marks' | 'selected'>): PageMark | null {
  if (state.selected >= 0 && state.selected < state.marks.length) return state.marks[state.selected]!;
  return state.marks[state.marks.length - 1] ?? null;
}

export function selectedIndex(state: Pick<MarkHistory, 'marks' | 'selected'>): number {
  if (state.selected >= 0 && state.selected < state.marks.length) return state.selected;
  return state.marks.length - 1;
}
