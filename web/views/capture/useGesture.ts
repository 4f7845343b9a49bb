// The selection gesture's state (selection, committed, hovered target, drag,
// element levels, Shift) as the view holds it: the value to draw, and the
// latest value for handlers and host replies that run between renders.

import { initialGesture, type GestureState } from './selection';
import { useStateRef } from './useStateRef';

export interface GestureHold {
  /** This render's state. */
  state: GestureState;
  current(): GestureState;
  set(next: GestureState): void;
  setShift(held: boolean): void;
  /** A new capture: nothing selected (editor mode stays committed); the Shift state is kept. */
  restart(): void;
}

function startGesture(editor: boolean): GestureState {
  return editor ? { ...initialGesture(), committed: true } : initialGesture();
}

export function useGesture(editor: boolean): GestureHold {
  const [state, current, set] = useStateRef<GestureState>(() => startGesture(editor));
  return {
    state,
    current,
    set,
    setShift(held) {
      if (current().shiftHeld !== held) set({ ...current(), shiftHeld: held });
    },
    restart() {
      set({ ...startGesture(editor), shiftHeld: current().shiftHeld });
    },
  };
}
