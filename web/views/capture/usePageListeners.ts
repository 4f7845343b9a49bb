// The capture window's page-wide listeners besides the keys: the guard that
// keeps presses from selecting or dragging the page, and a new layout when the
// window is resized.

import { useEffect, useState } from 'react';
import { inHost } from '../../runtime/bridge';
import { releaseControlFocus } from './controlFocus';

/** Presses inside these keep their default handling (focus, text selection, dragging). */
const interactiveTargets = 'button, a, input, textarea, .ocr-layer, .ocr-panel';
const guardedEvents = ['selectstart', 'dragstart', 'mousedown'];

export function useSelectionGuard(): void {
  useEffect(() => {
    if (!inHost()) return undefined;
    const guard = (event: Event): void => {
      const target = event.target;
      if (target instanceof Element && target.closest(interactiveTargets)) return;
      event.preventDefault();
      window.getSelection()?.removeAllRanges();
      // Kept from its default handling, a press would leave the focus where it was: a press on the
      // picture gives the capture's keys back from a control of the bars.
      if (event.type === 'mousedown') releaseControlFocus();
    };
    for (const type of guardedEvents) document.addEventListener(type, guard, true);
    return () => {
      for (const type of guardedEvents) document.removeEventListener(type, guard, true);
    };
  }, []);
}

/** Renders the caller again whenever the window's size changes. */
export function useRenderOnResize(): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!inHost()) return undefined;
    const resized = (): void => setTick((tick) => tick + 1);
    window.addEventListener('resize', resized);
    return () => window.removeEventListener('resize', resized);
  }, []);
}
