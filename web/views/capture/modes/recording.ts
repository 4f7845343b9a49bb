// The recording mode: whether the region is being recorded, and whether the
// recording has finished and waits to be saved or discarded.

import { defineMode } from './store';

export interface RecordingState {
  on: boolean;
  finished: boolean;
}

export const recordingMode = defineMode<RecordingState>('recording', { on: false, finished: false });
