// The long-edit window's zoom: the stitched picture is shown between 12 % and 400 %, fitted to the
// window until the user picks a zoom.

export const MIN_ZOOM = 0.12;
export const MAX_ZOOM = 4;
export const WHEEL_ZOOM_STEP = 1.1;

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

/** The zoom that shows the whole picture in the body, never above 100 %; 1 for unknown sizes. */
export function fitZoom(clientWidth: number, clientHeight: number, width: number, height: number): number {
  if (clientWidth <= 0 || clientHeight <= 0 || width <= 0 || height <= 0) return 1;
  return Math.min(clientWidth / width, clientHeight / height, 1);
}

/** A typed or slid percentage as a zoom; none for an empty or unreadable field. */
export function zoomFromPercent(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? clampZoom(value / 100) : null;
}

/** The zoom after one wheel notch with Ctrl or Meta held: up zooms in by 10 %, down out. */
export function wheelZoom(zoom: number, deltaY: number): number {
  return clampZoom(deltaY < 0 ? zoom * WHEEL_ZOOM_STEP : zoom / WHEEL_ZOOM_STEP);
}
