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
   * When the host last stopped the automatic scrolling on input it saw itself (a key or a click
   * anywhere), while this page still counted it as running. The host hears a key before this page
   * does: an Enter or Escape that arrives soon after is the key that stopped it, and is taken as that
   * stop rather than as a copy or a cancel of the whole capture.
   */
  stoppedByHostAt: number | null;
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

/** How long after the host's stop an Enter or Escape still counts as the key that stopped it. */
export const HOST_STOP_KEY_MS = 1000;

/** Whether Enter and Escape are to stop the scrolling (it runs, or the host has just stopped it). */
export function scrollingToStop(state: LongCaptureState, now: number): boolean {
  return state.autoScrolling || (state.stoppedByHostAt !== null && now - state.stoppedByHostAt < HOST_STOP_KEY_MS);
}

export const longCaptureMode = defineMode<LongCaptureState>('long-capture', {
  on: false,
  autoScrolling: false,
  has: false,
  notice: false,
  copying: false,
  stoppedByHostAt: null,
  stopped: false,
  resumeAsked: 0,
});
