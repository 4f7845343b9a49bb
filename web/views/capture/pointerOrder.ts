// Keys that act on the marks come after the presses before them.
//
// The web view hands keys and pointer buttons to the page through separate
// queues, so on a loaded machine an Enter pressed right after the mouse-up
// of a new rectangle can reach the page before that mouse-up, or even before
// the press: the copy would then hold no rectangle. The host counts the
// presses and releases of the primary button it has handed to this window;
// such a key asks for that count and waits until the page has seen as many.

import { invoke } from '../../runtime/bridge';

/** Longer than any queue on a busy machine; a press the page never hears of (off the page) ends here. */
export const PRESS_WAIT_LIMIT_MS = 1000;

export interface PointerOrder {
  /** Resolves once every primary-button change the host has handed out so far has reached the page. */
  settled(): Promise<void>;
  dispose(): void;
}

interface Waiter {
  count: number;
  resolve(): void;
}

/** Counts the primary-button changes that reach `target` and lets keys wait for those still on the way. */
export function watchPointerOrder(target: Window): PointerOrder {
  let seen = 0;
  let waiters: Waiter[] = [];

  // A press or release of the primary button; in a chord (another button already down) the change
  // comes as a move that names the button, where a plain move names none (-1).
  const onPointer = (event: PointerEvent): void => {
    if (event.pointerType !== 'mouse' || event.button !== 0) return;
    seen += 1;
    // After this event's own handlers and the renders they cause.
    const ready = waiters.filter((w) => w.count <= seen);
    if (ready.length === 0) return;
    waiters = waiters.filter((w) => w.count > seen);
    setTimeout(() => ready.forEach((w) => w.resolve()), 0);
  };
  const types = ['pointerdown', 'pointerup', 'pointermove'] as const;
  for (const type of types) target.addEventListener(type, onPointer, true);

  return {
    async settled() {
      let count: number;
      try {
        count = (await invoke('primary_button_changes')).changes;
      } catch {
        return;
      }
      if (count <= seen) return;
      await new Promise<void>((resolve) => {
        const waiter = { count, resolve };
        waiters.push(waiter);
        setTimeout(() => {
          waiters = waiters.filter((w) => w !== waiter);
          resolve();
        }, PRESS_WAIT_LIMIT_MS);
      });
    },
    dispose() {
      for (const type of types) target.removeEventListener(type, onPointer, true);
      waiters.forEach((w) => w.resolve());
      waiters = [];
    },
  };
}
