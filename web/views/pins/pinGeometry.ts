// The pin views' small rules as plain functions: the metrics the host sends, the picture's
// transform, the edge zone of a double click, where the menu opens, the wheel's direction and
// throttle, the drag threshold and the handle's window size.

import type { PinSize } from '../../runtime/commands';

/** What the host tells a pin's view about its pin: the shape its pin commands answer with. */
export type PinMetrics = PinSize;

function finite(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** Reads a metrics object from a host reply or event; null for anything that is not one. */
export function readMetrics(value: unknown): PinMetrics | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.width !== 'number' || typeof v.height !== 'number') return null;
  return {
    width: finite(v.width, 0),
    height: finite(v.height, 0),
    scale: finite(v.scale, 1),
    opacity: finite(v.opacity, 1),
    clickThrough: v.clickThrough === true,
    flipX: v.flipX === true,
    flipY: v.flipY === true,
    rotate: finite(v.rotate, 0),
    glow: finite(v.glow, 12),
  };
}

/**
 * The glow round the picture as the picture's own shadow: a 1-pixel ring and a 9-pixel haze in the
 * window's pixels at any zoom, so its lengths are divided by the zoom the picture's transform applies.
 * A shadow of the picture itself costs next to nothing, while the same shadow round a window-sized
 * element of its own had the page keep window-sized buffers for its blur (some 25 MB at 1920 x 1080).
 */
export function glowShadow(scale: number): string {
  const s = scale > 0 ? scale : 1;
  const px = (length: number): string => `${+(length / s).toFixed(4)}px`;
  return `0 0 0 ${px(1)} #3388fff2, 0 0 ${px(9)} ${px(2)} #3388ffb3`;
}

/** translate(-50%,-50%) scale(s) scale(fx,fy) rotate(r), in that order. */
export function pictureTransform(m: Pick<PinMetrics, 'scale' | 'flipX' | 'flipY' | 'rotate'>): string {
  return `translate(-50%, -50%) scale(${m.scale}) scale(${m.flipX ? -1 : 1}, ${m.flipY ? -1 : 1}) rotate(${m.rotate}deg)`;
}

/** The band of a window in which a double click tucks the pin: the glow plus up to 10 pixels. */
export function edgeZone(glow: number, width: number, height: number): number {
  return glow + Math.min(10, (width - 2 * glow) / 4, (height - 2 * glow) / 4);
}

export function inEdgeZone(x: number, y: number, glow: number, width: number, height: number): boolean {
  const zone = edgeZone(glow, width, height);
  return x < zone || y < zone || x > width - zone || y > height - zone;
}

export const MENU_WIDTH = 168;
export const MENU_HEIGHT = 224;

/** The menu's top-left corner for a right click at (x, y) in a window of the given size. */
export function menuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return {
    left: x + MENU_WIDTH > width ? Math.max(4, x - MENU_WIDTH) : x,
    top: y + MENU_HEIGHT > height ? Math.max(4, y - MENU_HEIGHT) : y,
  };
}

/** A wheel turned away from the user zooms in (+1), towards the user out (-1); 0 means no step. */
export function wheelDelta(deltaY: number): number {
  if (deltaY === 0 || Number.isNaN(deltaY)) return 0;
  return deltaY < 0 ? 1 : -1;
}

export const WHEEL_INTERVAL_MS = 60;

/** A gate that lets one wheel request through per interval and drops the rest. */
export function createWheelGate(interval = WHEEL_INTERVAL_MS): (now: number) => boolean {
  let last = Number.NEGATIVE_INFINITY;
  return (now) => {
    if (now - last < interval) return false;
    last = now;
    return true;
  };
}

export const DRAG_THRESHOLD = 3;

/** Whether a press that has moved by (dx, dy) has become a drag. */
export function dragStarted(dx: number, dy: number): boolean {
  return Math.abs(dx) >= DRAG_THRESHOLD || Math.abs(dy) >= DRAG_THRESHOLD;
}

/** The handle window's size for a measured button width; null leaves the window alone. */
export function handleWindowSize(buttonWidth: number): { width: number; height: number } | null {
  const width = Math.ceil(buttonWidth);
  if (!Number.isFinite(width) || width < 80) return null;
  return { width: Math.min(width + 12, 480), height: 44 };
}

/** Whether the straighten item has anything to undo. */
export function isTurned(m: Pick<PinMetrics, 'rotate' | 'flipX' | 'flipY'>): boolean {
  return m.rotate !== 0 || m.flipX || m.flipY;
}
