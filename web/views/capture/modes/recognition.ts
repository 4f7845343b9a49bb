// The text panel's mode: whether the recognised text is open over the region.
// While it is open, Tab, Enter and the deletion keys belong to the panel.

import { defineMode } from './store';

export interface RecognitionState {
  open: boolean;
}

export const recognitionMode = defineMode<RecognitionState>('recognition', { open: false });
