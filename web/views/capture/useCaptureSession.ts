// The capture session as the page sees it: the page generation, the host's
// capabilities, painting the frozen picture and revealing the window, the
// capture size, committing a region (held back until the picture is painted),
// the stage error, and closing. It listens to "capture-began" and
// "preview-ready", tells the overlay's host when it listens, and tells the rest
// of the view through the callbacks.

import { useEffect, useRef, useState, type RefObject } from 'react';
import { inHost, invoke, useHostEvent } from '../../runtime/bridge';
import type { PageMessage } from '../../runtime/i18n';
import { adoptGeneration, pageGeneration } from './generation';
import { coversCapture, type Rect, type Size } from './geometry';
import {
  capsDetail,
  defaultCapabilities,
  ignoreFailure,
  isNothingCaptured,
  readCapabilities,
  recordStage,
  type Capabilities,
} from './hostCalls';
import { longCaptureMode } from './modes/longCapture';
import { recordingMode } from './modes/recording';
import type { ModeStore } from './modes/store';
import { afterPaint, paintPreview, readPreview, releasePreview } from './preview';
import { committed as markCommitted } from './selection';
import { innerSize } from './stageWindow';
import { captureErrorMessage } from './texts';
import type { GestureHold } from './useGesture';
import { useStateRef } from './useStateRef';

export interface CaptureSessionOptions {
  editor: boolean;
  stage: RefObject<HTMLDivElement | null>;
  canvas: RefObject<HTMLCanvasElement | null>;
  gesture: GestureHold;
  modes: ModeStore;
  /** A new capture began: the other parts of the view start afresh. */
  onBegan(): void;
  /** A new picture is on its way: the snap targets belong to it. */
  onPreviewReady(): void;
  /** A region was committed: the view stops following the pointer. */
  onCommitted(): void;
}

export interface CaptureSession {
  caps: Capabilities;
  /** The picture in stage units, as measured once it was painted. */
  captureSize: Size;
  /** The picture's own size in pixels (0 x 0 until painted). */
  picture: Size;
  pictureNow(): Size;
  stageError: PageMessage | null;
  showError(message: PageMessage | null): void;
  commitRegion(region: Rect): Promise<boolean>;
  /** The commit on its way to the host, if any: the region counts as committed only once it is back. */
  commitInFlight(): Promise<boolean> | null;
  /** Closes the capture (the editor window in editor mode). */
  close(keepClipboard: boolean): void;
  /** Copy, pin and save end here: what they put on the clipboard stays. */
  closeAfterCopy(): void;
  /** Whether a plain close keeps the clipboard. */
  keepClipboard(): boolean;
  /** Something was copied that a later plain close must keep on the clipboard. */
  setKeepClipboard(): void;
  /** The marks reached the host again, which replaced what an earlier copy kept on the clipboard. */
  dropKeepClipboard(): void;
}

export function useCaptureSession(options: CaptureSessionOptions): CaptureSession {
  const { editor, stage, canvas, gesture, modes } = options;
  const [caps, setCaps] = useState<Capabilities>(defaultCapabilities);
  const [captureSize, captureSizeNow, setCaptureSize] = useStateRef<Size>(innerSize);
  const [picture, pictureNow, setPicture] = useStateRef<Size>({ width: 0, height: 0 });
  const [stageError, setStageError] = useState<PageMessage | null>(null);
  // A region committed before the picture was painted, carried out right after.
  const pending = useRef<Rect | null>(null);
  const inFlight = useRef<Promise<boolean> | null>(null);
  // Copying recognised text asks for the clipboard to stay; a new capture forgets it.
  const keepClipboard = useRef(false);
  // False once the view is gone, so late replies stop touching the host.
  const mounted = useRef(true);
  // The capture whose picture the overlay shows. Its preview can be asked for twice (on mount and on
  // "preview-ready", when the view mounts during a capture); it is shown and revealed once.
  const shownFor = useRef(0);
  // The capture whose picture is being painted, if any.
  const paintingFor = useRef<number | null>(null);

  const close = (keep: boolean): void => {
    if (editor) ignoreFailure(invoke('close_long_edit', { keepClipboard: keep }));
    else ignoreFailure(invoke('cancel_capture', { keepClipboard: keep }));
    // The host hides the window now; until then its own copy of the frozen frame shows beneath the page.
    if (canvas.current) releasePreview(canvas.current);
  };

  const commitRegion = (requested: Rect): Promise<boolean> => {
    const commit = sendCommit(requested);
    inFlight.current = commit;
    const done = (): void => {
      if (inFlight.current === commit) inFlight.current = null;
    };
    void commit.then(done, done);
    return commit;
  };

  const sendCommit = async (requested: Rect): Promise<boolean> => {
    const painted = canvas.current;
    const box = stage.current?.getBoundingClientRect();
    if (!painted || painted.width === 0 || !box || box.width <= 0 || box.height <= 0) {
      pending.current = requested;
      return false;
    }
    pending.current = null;
    const size = captureSizeNow();
    const region = coversCapture(requested, size) ? { x: 0, y: 0, width: size.width, height: size.height } : requested;
    const generation = pageGeneration();
    try {
      await invoke('commit_selection', { ...region, stageWidth: box.width, stageHeight: box.height });
    } catch (failure) {
      if (isNothingCaptured(failure)) pending.current = requested;
      else setStageError(captureErrorMessage('error.action', failure));
      return false;
    }
    if (generation !== pageGeneration()) return false;
    gesture.set(markCommitted(gesture.current()));
    // A committed region leaves the modes that work on the whole screen.
    modes.write(recordingMode, recordingMode.initial);
    modes.write(longCaptureMode, longCaptureMode.initial);
    options.onCommitted();
    return true;
  };

  const settleSize = (width: number, height: number): void => {
    if (editor) {
      const ratio = window.devicePixelRatio || 1;
      const size = { width: width / ratio, height: height / ratio };
      setCaptureSize(size);
      gesture.set({ ...gesture.current(), selection: { x: 0, y: 0, ...size }, committed: true });
      return;
    }
    const element = stage.current;
    if (element && element.offsetWidth > 0 && element.offsetHeight > 0) {
      setCaptureSize({ width: element.offsetWidth, height: element.offsetHeight });
    }
  };

  const dragging = (): boolean => !editor && gesture.current().dragStart !== null;

  const loadPreview = async (): Promise<void> => {
    const generation = pageGeneration();
    const current = (): boolean => mounted.current && generation === pageGeneration();
    const shown = (): boolean => !editor && generation !== 0 && shownFor.current === generation;
    // The picture may wait for a drag to end: a second ask meanwhile would paint it twice.
    if (shown() || paintingFor.current === generation) return;
    paintingFor.current = generation;
    try {
      const reply = await invoke('preview_rgba');
      if (!current()) return;
      const preview = readPreview(reply);
      const target = canvas.current;
      if (!target || !preview || !(await paintPreview(target, preview, () => current() && !shown(), dragging))) return;
      setPicture({ width: preview.width, height: preview.height });
      setStageError(null);
      await afterPaint();
      if (!current() || shown()) return;
      shownFor.current = generation;
      settleSize(preview.width, preview.height);
      if (!editor) ignoreFailure(invoke('reveal_overlay', { generation }));
      if (pending.current) await commitRegion(pending.current);
    } catch (failure) {
      if (!isNothingCaptured(failure)) setStageError(captureErrorMessage('error.shown', failure));
    } finally {
      if (paintingFor.current === generation) paintingFor.current = null;
    }
  };

  useHostEvent('capture-began', (event) => {
    adoptGeneration(event.payload);
    pending.current = null;
    keepClipboard.current = false;
    gesture.restart();
    setPicture({ width: 0, height: 0 });
    setCaptureSize(innerSize());
    setStageError(null);
    modes.reset();
    options.onBegan();
    // The user's input waits in the host until the page has taken the new capture in: a press that
    // came before it would be wiped by the restart above.
    ignoreFailure(invoke('capture_heard', { generation: pageGeneration() }));
  });
  useHostEvent('preview-ready', (event) => {
    adoptGeneration(event.payload);
    void loadPreview();
    options.onPreviewReady();
  });

  // The overlay's page waits one pixel large while the overlay is parked, and a capture may reach it
  // before its window's new size does: until the capture's picture is painted and measured, the
  // capture's size follows the window's.
  useEffect(() => {
    if (editor) return undefined;
    const follow = (): void => {
      if (shownFor.current !== pageGeneration()) setCaptureSize(innerSize());
    };
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, []);

  useEffect(() => {
    if (!inHost()) return undefined;
    mounted.current = true;
    invoke('capture_generation')
      .then(adoptGeneration, () => undefined)
      .finally(() => void loadPreview());
    // The host announces a capture to the overlay only once its page listens. The other parts of the
    // view set their listeners in effects of this same commit, some after this one; a microtask runs
    // once all of them have run.
    if (!editor) {
      queueMicrotask(() => {
        if (mounted.current) ignoreFailure(invoke('overlay_page_ready'));
      });
    }
    invoke('capture_caps').then(
      (reply) => {
        setCaps(readCapabilities(reply));
        recordStage('caps', capsDetail(reply));
      },
      () => undefined,
    );
    return () => {
      mounted.current = false;
      ignoreFailure(invoke('set_long_scroll', { on: false, chrome: [] }));
      ignoreFailure(invoke('stop_long_stitch'));
    };
    // Runs once per mount; what it starts reads the latest render through refs.
  }, []);

  return {
    caps,
    captureSize,
    picture,
    pictureNow,
    stageError,
    showError: setStageError,
    commitRegion,
    commitInFlight: () => inFlight.current,
    close,
    closeAfterCopy: () => close(true),
    keepClipboard: () => keepClipboard.current,
    setKeepClipboard: () => {
      keepClipboard.current = true;
    },
    dropKeepClipboard: () => {
      keepClipboard.current = false;
    },
  };
}
