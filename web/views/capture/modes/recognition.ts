// The text panel's mode: whether the recognised text is open over the region,
// and which of its pieces take a row beside the region (the quick layer's chip,
// the language note). While it is open, Tab, Enter and the deletion keys belong
// to the panel.

import { defineMode } from './store';

export interface RecognitionState {
  open: boolean;
  /** The quick layer is shown over the region (its chip takes a row). */
  layer: boolean;
  /** The language note is shown (it takes the hint row, 46 px high). */
  note: boolean;
  /** The precise panel or the install card is shown. */
  panel: boolean;
}

export const recognitionMode = defineMode<RecognitionState>('recognition', {
  open: false,
  layer: false,
  note: false,
  panel: false,
});
