// Long capture's mode: whether the region is being stitched while the user
// scrolls (the stage then lets the pointer through to the page beneath), and
// whether the automatic scrolling runs, which Enter and Escape first stop.

import { defineMode } from './store';

export interface LongCaptureState {
  on: boolean;
  autoScrolling: boolean;
  /** Something has been stitched: copy, pin and save take the stitched picture from then on. */
  has: boolean;
  /** The host's last notice is shown: it takes the notes row beside the selection. */
  notice: boolean;
  /**
   * A copy of the stitched picture is on its way to the clipboard: a tall picture takes a while to
   * encode, and the notes row says so until the capture closes.
   */
  copying: boolean;
  /**
   * The key that stopped the automatic scrolling in the host ("Enter" or "Escape") while this page still
   * counted it as running, and when. The host hears a key before this page does: that key, arriving
   * soon after, is taken as that stop rather than as a copy or a cancel of the whole capture. Any other
   * input that stopped it (another key, a click, the wheel) leaves none: an Enter after it copies.
   */
  hostStopKey: { key: string; at: number } | null;
  /**
   * When this page took an Enter as the stop while it still counted the scrolling as running. Should
   * the host then say that other input had stopped it already, that Enter came after the stop and is
   * the user's copy.
   */
  enterTakenAsStopAt: number | null;
  /**
   * Stitching has stopped for good: the picture an action took (text recognition, a save, a copy or
   * a pin that left the capture open) cannot be stitched on, or the host could not be asked. The key
   * hints then no longer offer scrolling.
   */
  stopped: boolean;
  /**
   * Counts the actions that took the stitched picture and left the capture open (a cancelled or
   * failed save, a failed copy or pin): each asks the host to stitch on from the picture.
   */
  resumeAsked: number;
}

/** How long after the host's stop its stopping key, or its word on a stop, still counts as that stop's. */
export const HOST_STOP_KEY_MS = 1000;

/** The key the host says stopped the scrolling, while it may still be on its way to this page. */
export function hostStopKeyAt(state: LongCaptureState, now: number): string | null {
  const stop = state.hostStopKey;
  return stop !== null && now - stop.at < HOST_STOP_KEY_MS ? stop.key : null;
}

export const longCaptureMode = defineMode<LongCaptureState>('long-capture', {
  on: false,
  autoScrolling: false,
  has: false,
  notice: false,
  copying: false,
  hostStopKey: null,
  enterTakenAsStopAt: null,
  stopped: false,
  resumeAsked: 0,
});
