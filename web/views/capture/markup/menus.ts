// The drop-down menu rules of the capture window: a press outside any
// drop-down closes the open one, and every open menu is shifted to stay 8 px
// inside the menu bounds.

import { useEffect, useLayoutEffect } from 'react';
import type { Bounds } from '../geometry';

export const menuMargin = 8;

/** The smallest shift that keeps a box 8 px inside the bounds: left edge first, then right; top first, then bottom. */
export function keepInside(box: { left: number; top: number; right: number; bottom: number }, bounds: Bounds): { x: number; y: number } {
  let x = 0;
  let y = 0;
  if (box.left < bounds.left + menuMargin) x = bounds.left + menuMargin - box.left;
  else if (box.right > bounds.right - menuMargin) x = bounds.right - menuMargin - box.right;
  if (box.top < bounds.top + menuMargin) y = bounds.top + menuMargin - box.top;
  else if (box.bottom > bounds.bottom - menuMargin) y = bounds.bottom - menuMargin - box.bottom;
  return { x, y };
}

/** Closes the open menu on a press outside every drop-down, seen before the press reaches anything. */
export function useCloseMenuOutside(open: boolean, close: () => void): void {
  useEffect(() => {
    if (!open) return undefined;
    const press = (event: MouseEvent): void => {
      const target = event.target;
      if (target instanceof Element && target.closest('.combo')) return;
      close();
    };
    document.addEventListener('mousedown', press, true);
    return () => document.removeEventListener('mousedown', press, true);
  }, [open, close]);
}

/** After every layout, shifts each open menu in the stage to stay inside the bounds. */
export function useKeepMenusOnScreen(stage: HTMLElement | null, bounds: Bounds): void {
  useLayoutEffect(() => {
    if (!stage) return;
    for (const menu of stage.querySelectorAll<HTMLElement>('.combo-menu')) {
      menu.style.transform = '';
      const shift = keepInside(menu.getBoundingClientRect(), bounds);
      if (shift.x !== 0 || shift.y !== 0) menu.style.transform = `translate(${shift.x}px, ${shift.y}px)`;
    }
  });
}
