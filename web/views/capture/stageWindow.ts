// What the capture view reads of its window: the inner size, the screen's
// work area, and the page storage switch of the accessibility hint.

import { availableArea, type Bounds, type Rect, type Size } from './geometry';

const axHintOffKey = 'tovenix.axHintOff';

export function innerSize(): Size {
  return { width: window.innerWidth, height: window.innerHeight };
}

export function screenArea(): Bounds {
  const screen = window.screen as Screen & Partial<{ availLeft: number; availTop: number; left: number; top: number }>;
  return availableArea(innerSize(), {
    screenLeft: screen.left ?? 0,
    screenTop: screen.top ?? 0,
    availLeft: screen.availLeft ?? 0,
    availTop: screen.availTop ?? 0,
    availWidth: screen.availWidth,
    availHeight: screen.availHeight,
  });
}

export function readAxHintOff(): boolean {
  try {
    return window.localStorage.getItem(axHintOffKey) === '1';
  } catch {
    return false;
  }
}

/** Switches the accessibility hint off for good; without storage it still hides for this page. */
export function storeAxHintOff(): void {
  try {
    window.localStorage.setItem(axHintOffKey, '1');
  } catch {
    // Nothing to keep it in.
  }
}

/** The rounded rectangle that names a dismissed administrator-window hint. */
export function rectKey(rect: Rect): string {
  return [rect.x, rect.y, rect.width, rect.height].map(Math.round).join(',');
}
