// The capture view's mode store: one small slot of state for each feature that
// takes over part of the stage once a region is committed (the mark-up editor,
// the text panel, long capture, recording). The view reads every slot to pick
// its stage classes, toolbar rows, keys and actions; each feature writes only
// its own slot. A capture starts with every mode at its initial state.
//
// How a mode plugs in:
//   1. Declare it in a module of its own beside this one:
//        export const fooMode = defineMode<FooState>('foo', { on: false });
//      The initial state is the mode switched off: the view resets every mode
//      to it when a capture begins.
//   2. Its pieces, rendered inside the capture view, read and write it with
//        const [foo, setFoo] = useMode(fooMode);
//      and code outside React (replies, timers) uses store.read / store.write.
//   3. Its toolbar items, keys and stage layers are its parts in the view's
//      mode registry (../modeParts.tsx); the view reads the state only where
//      the mode changes the view's own layout (stage classes, layout rows).

import { createContext, useContext, useSyncExternalStore } from 'react';

/** A mode: its id (unique among the modes) and the state it starts every capture with. */
export interface Mode<S> {
  readonly id: string;
  readonly initial: S;
}

export function defineMode<S>(id: string, initial: S): Mode<S> {
  return { id, initial };
}

export type ModeUpdate<S> = S | ((current: S) => S);

export interface ModeStore {
  read<S>(mode: Mode<S>): S;
  /** Replaces a mode's state; writing the state it already has tells nobody. */
  write<S>(mode: Mode<S>, next: ModeUpdate<NoInfer<S>>): void;
  /** Calls the listener after every change of any mode; answers the unsubscribe call. */
  subscribe(listener: () => void): () => void;
  /** A new capture: every mode goes back to its initial state. */
  reset(): void;
}

export function createModeStore(): ModeStore {
  const states = new Map<string, unknown>();
  const listeners = new Set<() => void>();
  const notify = (): void => {
    for (const listener of [...listeners]) listener();
  };
  const read = <S>(mode: Mode<S>): S => (states.has(mode.id) ? (states.get(mode.id) as S) : mode.initial);
  return {
    read,
    write(mode, next) {
      const current = read(mode);
      const value = typeof next === 'function' ? (next as (state: typeof current) => typeof current)(current) : next;
      if (Object.is(value, current)) return;
      states.set(mode.id, value);
      notify();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    reset() {
      if (states.size === 0) return;
      states.clear();
      notify();
    },
  };
}

/** The store of the capture view that renders the caller. */
export const ModeStoreContext = createContext<ModeStore | null>(null);

/** A mode's state in this render, and its writer, from a given store. */
export function useModeOf<S>(store: ModeStore, mode: Mode<S>): [S, (next: ModeUpdate<S>) => void] {
  const state = useSyncExternalStore(store.subscribe, () => store.read(mode));
  return [state, (next) => store.write(mode, next)];
}

/** A mode's state and writer, for pieces rendered inside the capture view. */
export function useMode<S>(mode: Mode<S>): [S, (next: ModeUpdate<S>) => void] {
  const store = useContext(ModeStoreContext);
  if (!store) throw new Error(`the "${mode.id}" mode is used outside the capture view`);
  return useModeOf(store, mode);
}
