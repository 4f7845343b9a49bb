// Where the keyboard focus goes once a control of the bars has done its work.
// The key map leaves every key to a focused input (a typed "12" must not undo
// a mark), so a control that kept the focus after the user was done with it
// would keep the capture's keys away: Control+Z, Control+C and Enter would do
// nothing and only Escape would still reach the capture, closing it. A control
// therefore hands the focus back when its change is made: a slider let go, a
// box ticked or a colour picked with the pointer, a field left with Enter. A
// control set with the keyboard keeps it, so the next arrow or Space still
// reaches it.

import { useEffect } from 'react';
import { inHost } from '../../runtime/bridge';

/** Inputs whose change is made at once (no typing): their change event ends the user's work with them. */
const setAtOnce = new Set(['range', 'checkbox', 'radio', 'color']);
/** Inputs typed into: Enter makes their value (the field's own change follows when it loses the focus). */
const typedInto = new Set(['text', 'number', 'search', 'url', 'email', 'tel', 'password', '']);

const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta']);

/** Gives the capture's keys back from a focused input or drop-down list of the bars. Text areas keep the
 *  focus: they are marks being typed, which their own tools end. */
export function releaseControlFocus(): void {
  const focused = document.activeElement;
  if (focused instanceof HTMLInputElement || focused instanceof HTMLSelectElement) focused.blur();
}

/** Hands the focus back from a control once its change is made (see above). */
export function useControlFocus(): void {
  useEffect(() => {
    if (!inHost()) return undefined;
    // The last thing that could have set a control: a press of the pointer, or a key.
    let byPointer = false;
    const pressed = (): void => {
      byPointer = true;
    };
    const keyed = (event: KeyboardEvent): void => {
      if (!modifierKeys.has(event.key)) byPointer = false;
      const target = event.target;
      if (event.key !== 'Enter' || event.isComposing || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      if (target instanceof HTMLInputElement && typedInto.has(target.type.toLowerCase())) target.blur();
    };
    const changed = (event: Event): void => {
      const target = event.target;
      if (!byPointer || !(target instanceof HTMLInputElement) || !setAtOnce.has(target.type.toLowerCase())) return;
      if (document.activeElement === target) target.blur();
    };
    document.addEventListener('mousedown', pressed, true);
    // Bubbling: the field's own Enter handler runs first and sees the value as typed.
    document.addEventListener('keydown', keyed);
    document.addEventListener('change', changed, true);
    return () => {
      document.removeEventListener('mousedown', pressed, true);
      document.removeEventListener('keydown', keyed);
      document.removeEventListener('change', changed, true);
    };
  }, []);
}
