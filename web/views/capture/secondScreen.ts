// Spanning the overlay over a second screen. When the overlay shows up in
// screen grabs, a whole-screen region leaves no room for the toolbar on the
// captured screen; with another monitor attached, the host stretches the
// overlay window over that monitor too and the rows go there instead.
//
// The rules are pure functions; SecondScreenSpan runs the host calls, keeps
// the span state and the remembered monitor between renders, and starts again
// whenever its inputs change.

import { currentWindow, invoke } from '../../runtime/bridge';
import { readNumber, readRect, type Bounds, type Point, type Rect, type Size } from './geometry';
import { ignoreFailure, recordStage } from './hostCalls';

/** Where the overlay stands while it spans, in CSS pixels of the window. */
export interface SpanState {
  /** The second screen's rectangle. */
  second: Rect;
  /** The captured screen's top-left corner: the stage sits there. */
  origin: Point;
  /** The captured screen's size: the stage's size while spanning. */
  capture: Size;
  /** The whole window over both screens. */
  frame: Size;
  scale: number;
}

export interface SpanWish {
  committed: boolean;
  wholeScreen: boolean;
  /** The overlay would show up in a live screen grab (never true in editor mode). */
  overlayCaptured: boolean;
}

export function spanWanted(wish: SpanWish): boolean {
  return wish.committed && wish.wholeScreen && wish.overlayCaptured;
}

/** The monitors of the shell's list as rectangles, skipping malformed records. */
export function readMonitors(reply: unknown): Rect[] {
  if (!Array.isArray(reply)) return [];
  const rects: Rect[] = [];
  for (const item of reply) {
    if (typeof item !== 'object' || item === null) continue;
    const record = item as { position?: unknown; size?: unknown };
    const position = record.position as Record<string, unknown> | undefined;
    const size = record.size as Record<string, unknown> | undefined;
    const rect = readRect({ x: position?.x, y: position?.y, width: size?.width, height: size?.height });
    if (rect) rects.push(rect);
  }
  return rects;
}

function differsFrom(monitor: Rect, captured: Rect): boolean {
  return (
    Math.abs(monitor.x - captured.x) >= 2 ||
    Math.abs(monitor.y - captured.y) >= 2 ||
    Math.abs(monitor.width - captured.width) >= 2 ||
    Math.abs(monitor.height - captured.height) >= 2
  );
}

/**
 * The largest monitor other than the captured screen (the first of equals in
 * the shell's order). Without a captured screen no monitor can be told apart
 * from it, so none is chosen.
 */
export function chooseSecondScreen(captured: Rect | null, monitors: readonly Rect[]): Rect | null {
  if (!captured) return null;
  let best: Rect | null = null;
  for (const monitor of monitors) {
    if (monitor.width <= 0 || monitor.height <= 0 || !differsFrom(monitor, captured)) continue;
    if (!best || monitor.width * monitor.height > best.width * best.height) best = monitor;
  }
  return best;
}

export function spanKey(monitor: Rect): string {
  return [monitor.x, monitor.y, monitor.width, monitor.height].join(',');
}

/** The span state from the host's reply, in CSS pixels; none when the reply names no second screen. */
export function spanFromReply(reply: unknown): SpanState | null {
  if (typeof reply !== 'object' || reply === null) return null;
  const record = reply as Record<string, unknown>;
  const second = readRect(record.second);
  const capture = readRect(record.capture);
  const frame = readRect(record.frame);
  if (!second || !capture || !frame) return null;
  const given = readNumber(record.scale);
  const n = given !== null && given > 0 ? given : 1;
  return {
    second: { x: second.x / n, y: second.y / n, width: second.width / n, height: second.height / n },
    origin: { x: capture.x / n, y: capture.y / n },
    capture: { width: capture.width / n, height: capture.height / n },
    frame: { width: frame.width / n, height: frame.height / n },
    scale: n,
  };
}

export function secondScreenDetail(span: SpanState): string {
  const { origin, capture, second } = span;
  return (
    `scale:${span.scale.toFixed(2)} capture:${origin.x},${origin.y} ${capture.width}x${capture.height}` +
    ` second:${second.x},${second.y} ${second.width}x${second.height}`
  );
}

/** The bounds the rows keep to while spanning: the second screen less 8 px on every side. */
export function spanBounds(span: SpanState): Bounds {
  const { x, y, width, height } = span.second;
  return { left: x + 8, top: y + 8, right: x + width - 8, bottom: y + height - 8 };
}

export function secondScreenBounds(span: SpanState): Bounds {
  const { x, y, width, height } = span.second;
  return { left: x, top: y, right: x + width, bottom: y + height };
}

/**
 * The parts of the capture area around the region (above, below, left,
 * right), dimmed one by one while spanning: a shadow around the frame would
 * dim the second screen too.
 */
export function shadePlates(region: Rect, capture: Size): Rect[] {
  const right = region.x + region.width;
  const bottom = region.y + region.height;
  const plates: Rect[] = [
    { x: 0, y: 0, width: capture.width, height: region.y },
    { x: 0, y: bottom, width: capture.width, height: capture.height - bottom },
    { x: 0, y: region.y, width: region.x, height: region.height },
    { x: right, y: region.y, width: capture.width - right, height: region.height },
  ];
  return plates.filter((plate) => plate.width > 0 && plate.height > 0);
}

async function capturedScreen(): Promise<Rect | null> {
  try {
    return readRect(await invoke('overlay_capture_screen'));
  } catch {
    return null;
  }
}

async function monitorList(): Promise<Rect[]> {
  try {
    return readMonitors(await currentWindow.availableMonitors());
  } catch {
    return [];
  }
}

/**
 * The span between renders. Each `update` abandons the run before it. A span
 * call that an abandoned run sent has still moved the window, so its reply is
 * kept as the state and the latest inputs are looked at again; that way a
 * span can never outlive the wish for it unseen.
 */
export class SecondScreenSpan {
  private span: SpanState | null = null;
  private key: string | null = null;
  /** The capabilities under which the span was made; other capabilities undo it. */
  private spanCaps: string | null = null;
  private run = 0;
  /** Changes with every capture: replies from an earlier capture are dropped outright. */
  private epoch = 0;
  private latest: { wanted: boolean; caps: string } = { wanted: false, caps: '' };

  constructor(private readonly changed: (span: SpanState | null) => void) {}

  current(): SpanState | null {
    return this.span;
  }

  /**
   * A new capture began. Closing the last one already took the host's span
   * away; telling the host again would show the overlay before its new
   * picture is painted, so only the page's side is forgotten.
   */
  forget(): void {
    this.run += 1;
    this.epoch += 1;
    this.key = null;
    this.spanCaps = null;
    this.set(null);
  }

  async update(wanted: boolean, caps: string): Promise<void> {
    this.latest = { wanted, caps };
    const run = ++this.run;
    const epoch = this.epoch;
    if (this.span && this.spanCaps !== caps) this.undo();
    if (!wanted) {
      if (this.span) this.undo();
      return;
    }
    const [captured, monitors] = await Promise.all([capturedScreen(), monitorList()]);
    if (run !== this.run) return;
    const chosen = chooseSecondScreen(captured, monitors);
    if (!chosen) {
      if (this.span) this.undo();
      return;
    }
    const key = spanKey(chosen);
    if (key === this.key && this.span) return;
    const physical = [chosen.x, chosen.y, chosen.width, chosen.height];
    let span: SpanState | null = null;
    try {
      span = spanFromReply(await invoke('span_overlay_to_second_screen', { physical }));
    } catch {
      span = null;
    }
    if (epoch !== this.epoch) return;
    this.key = span ? key : null;
    this.spanCaps = span ? caps : null;
    this.set(span);
    if (run !== this.run) {
      void this.update(this.latest.wanted, this.latest.caps);
      return;
    }
    if (span) recordStage('second-screen', secondScreenDetail(span));
  }

  private undo(): void {
    this.key = null;
    this.spanCaps = null;
    this.set(null);
    ignoreFailure(invoke('span_overlay_to_second_screen', { physical: null }));
  }

  private set(span: SpanState | null): void {
    if (span === this.span) return;
    this.span = span;
    this.changed(span);
  }
}
