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
}

export const longCaptureMode = defineMode<LongCaptureState>('long-capture', {
  on: false,
  autoScrolling: false,
  has: false,
  notice: false,
  copying: false,
});
