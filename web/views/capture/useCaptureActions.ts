// The actions on a committed region: copy, pin and save (each closes the
// capture keeping what it put on the clipboard), the quick copy of a freshly
// click-committed region, and the toolbar entries of the text panel, long
// capture and recording.

import { invoke } from '../../runtime/bridge';
import type { Rect } from './geometry';
import { longCaptureMode } from './modes/longCapture';
import { markupMode } from './modes/markup';
import { recordingMode } from './modes/recording';
import type { ModeStore } from './modes/store';
import { captureErrorMessage } from './texts';
import type { OuterPiece } from './Toolbar';
import type { CaptureSession } from './useCaptureSession';
import type { GestureHold } from './useGesture';

export interface CaptureActions {
  copy(): Promise<void>;
  pin(): Promise<void>;
  save(): Promise<void>;
  quickCopy(region: Rect): Promise<void>;
  openPiece(piece: OuterPiece): void;
  /** Escape: sends the marks first when asked to, then closes whatever happened. */
  flushAndClose(flush: boolean): void;
}

export function useCaptureActions(
  session: CaptureSession,
  gesture: GestureHold,
  modes: ModeStore,
  // The mark-up editor sends its marks here before copy, pin, save and close, so the host renders
  // the marks the user sees.
  flushMarks: () => Promise<void> = async () => undefined,
  enterRecording: () => void = () => undefined,
  // Long capture and recording close an open text recognition first: its layer would otherwise stay
  // over the live screen and go into what is grabbed.
  closeRecognition: () => void = () => undefined,
): CaptureActions {

  // Copy, pin and save send the marks first, and close the capture once the
  // host has done its part; a failure stays on the stage with its reason.
  // The stitched picture of a long capture carries no marks: its copy sends none, which would only
  // make the user wait for a render of the selection that nothing uses.
  // In long capture the host ended the stitching when it took the picture; a capture that stays open
  // asks for it to go on.
  const sendThenClose = async (send: () => Promise<boolean>, failureKey: string, withMarks = true): Promise<void> => {
    try {
      if (withMarks) await flushMarks();
      if (await send()) {
        session.closeAfterCopy();
        return;
      }
    } catch (failure) {
      session.showError(captureErrorMessage(failureKey, failure));
    }
    modes.write(longCaptureMode, (state) => (state.on ? { ...state, resumeAsked: state.resumeAsked + 1 } : state));
  };

  const copy = async (): Promise<void> => {
    // Recording gives Enter and the copy button its own meaning; long capture copies only once
    // something is stitched (the host then copies the stitched picture).
    if (modes.read(recordingMode).on) return;
    const long = modes.read(longCaptureMode);
    if (long.on && !long.has) return;
    if (!long.on) return sendThenClose(() => invoke('copy_current').then(() => true), 'error.copy');
    const showCopying = (copying: boolean): void => modes.write(longCaptureMode, (state) => ({ ...state, copying }));
    showCopying(true);
    await sendThenClose(
      () =>
        invoke('copy_current').then(
          () => true,
          (failure: unknown) => {
            showCopying(false);
            throw failure;
          },
        ),
      'error.copy',
      false,
    );
  };
  const pin = (): Promise<void> => sendThenClose(() => invoke('pin_current').then(() => true), 'error.pin');
  // A cancelled save dialog keeps the capture open.
  const save = (): Promise<void> => sendThenClose(async () => (await invoke('save_png')) === true, 'error.save');

  const quickCopy = async (region: Rect): Promise<void> => {
    if (!gesture.current().committed && !(await session.commitRegion(region))) return;
    await copy();
  };

  /** Entries into pieces of other subsystems: the host answers whether they are in this build. */
  const openPiece = (piece: OuterPiece): void => {
    closeRecognition();
    modes.write(markupMode, (state) => ({ ...state, tool: null }));
    if (piece === 'long') {
      modes.write(longCaptureMode, (state) => ({ ...state, on: true }));
      return;
    }
    enterRecording();
  };

  const flushAndClose = (flush: boolean): void => {
    void (flush ? flushMarks() : Promise.resolve())
      .catch(() => undefined)
      .then(() => session.close(session.keepClipboard()));
  };

  return { copy, pin, save, quickCopy, openPiece, flushAndClose };
}
