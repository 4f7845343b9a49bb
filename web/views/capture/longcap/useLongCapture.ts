// The long-capture mode of the capture view: starts and restarts the stitch
// whenever the selection, the direction or the docking changes, reports the
// scroll hole and the page's own controls to the host, and keeps what the
// host's "long-progress" and "long-auto" events say. An action that takes the
// stitched picture (text recognition, a save, a copy or a pin) ends the
// stitching on the host; when the capture stays open after it, the stitching
// goes on from that picture, or the view says it has stopped.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { invoke, useHostEvent } from '../../../runtime/bridge';
import type { HostRect } from '../../../runtime/commands';
import { ignoreFailure } from '../hostCalls';
import { HOST_STOP_KEY_MS, longCaptureMode } from '../modes/longCapture';
import type { ModeStore } from '../modes/store';
import { dockedCrossSkip, dockedStripMask, type Box, type LongDirection, type Size } from './longGeometry';

export interface LongCaptureView {
  direction: LongDirection;
  setDirection(direction: LongDirection): void;
  has: boolean;
  /** Stitching has stopped for good (see the mode's state): scrolling adds nothing. */
  stopped: boolean;
  size: Size;
  notice: string | null;
  /** The stitched picture is being copied (see the mode's state). */
  copying: boolean;
  png: string | null;
  view: Box;
  auto: boolean;
  setAuto(on: boolean): Promise<unknown>;
  /**
   * A key or click that takes over from automatic scrolling (its errors are ignored); `key` names the
   * key (Enter, Escape) that did it.
   */
  stopAuto(key?: string): void;
  /** An arrow key: stops automatic scrolling, then scrolls the page under the selection a little. */
  nudge(key: string): void;
}

interface Options {
  modes: ModeStore;
  on: boolean;
  /** Whether input inside the hole may reach the page beneath (not while recognised text is shown). */
  passThrough: boolean;
  selection: Box | null;
  screen: Size;
  docked: boolean;
  /** Changes whenever the page's controls may have moved (their boxes are measured again). */
  chromeKey: string;
  /**
   * An Enter taken as the stop of the scrolling turned out to have come after the input that stopped
   * it in the host: it does what Enter does once the scrolling is off (the copy).
   */
  onLateEnter(): void;
}

/** The page's controls that keep the pointer: toolbars, hint chips and open menus. */
function chromeBoxes(): HostRect[] {
  const boxes: HostRect[] = [];
  const bubble = document.querySelector('.capture-bubble');
  const elements = bubble ? [bubble] : Array.from(document.querySelectorAll('.toolbar, .hint-chip, .combo-menu'));
  for (const element of elements) {
    const r = element.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) boxes.push({ x: r.left, y: r.top, width: r.width, height: r.height });
  }
  return boxes;
}

export function useLongCapture({ modes, on, passThrough, selection, screen, docked, chromeKey, onLateEnter }: Options): LongCaptureView {
  const [direction, setDirection] = useState<LongDirection>('vertical');
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  const [notice, setNotice] = useState<string | null>(null);
  const [png, setPng] = useState<string | null>(null);
  const [view, setView] = useState<Box>({ x: 0, y: 0, width: 0, height: 0 });
  const has = modes.read(longCaptureMode).has;
  const auto = modes.read(longCaptureMode).autoScrolling;
  const copying = modes.read(longCaptureMode).copying;
  const stopped = modes.read(longCaptureMode).stopped;
  const resumeAsked = modes.read(longCaptureMode).resumeAsked;
  const started = useRef(false);
  // Bumped after each resume, so the scroll hole is reported again: taking the picture closed it.
  const [resumed, setResumed] = useState(0);
  const passedThrough = useRef(passThrough);

  const sel = selection;
  useLayoutEffect(() => {
    if (!on || !sel) {
      if (started.current) ignoreFailure(invoke('stop_long_stitch'));
      started.current = false;
      modes.write(longCaptureMode, (s) => ({
        ...s,
        has: false,
        autoScrolling: false,
        notice: false,
        copying: false,
        hostStopKey: null,
        enterTakenAsStopAt: null,
        stopped: false,
      }));
      setNotice(null);
      setPng(null);
      return;
    }
    started.current = true;
    modes.write(longCaptureMode, (s) => (s.stopped ? { ...s, stopped: false } : s));
    const hole = { x: sel.x, y: sel.y, width: sel.width, height: sel.height };
    const args = {
      vertical: direction === 'vertical',
      hole,
      grab: hole,
      mask: dockedStripMask(sel, screen, docked, direction),
      crossSkip: dockedCrossSkip(sel, screen, docked, direction),
    };
    // The host grabs its first frame at once, and the overlay shows in it: the start waits until the
    // page has painted this render (the long-capture controls, which cast no shadow into the
    // selection).
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => ignoreFailure(invoke('start_long_stitch', args)));
    });
    return () => cancelAnimationFrame(frame);
  }, [on, direction, sel?.x, sel?.y, sel?.width, sel?.height, docked]);

  // Asks the host to stitch on from the picture an action took; its answer says whether it does.
  const resume = (): void => {
    if (!modes.read(longCaptureMode).has) return;
    invoke('resume_long_stitch').then(
      (going) => modes.write(longCaptureMode, (s) => (s.stopped === !going ? s : { ...s, stopped: !going })),
      () => modes.write(longCaptureMode, (s) => ({ ...s, stopped: true })),
    );
  };

  useLayoutEffect(() => {
    // The text panel took the picture while it was open: once it closes, stitching goes on.
    const reopened = passThrough && !passedThrough.current;
    passedThrough.current = passThrough;
    if (!on || !sel || !passThrough) {
      ignoreFailure(invoke('set_long_scroll', { on: false, chrome: [] }));
      return;
    }
    if (reopened) resume();
    const hole = { x: sel.x, y: sel.y, width: sel.width, height: sel.height };
    ignoreFailure(invoke('set_long_scroll', { on: true, hole, chrome: chromeBoxes() }));
  }, [on, passThrough, sel?.x, sel?.y, sel?.width, sel?.height, docked, chromeKey, resumed]);

  useEffect(() => {
    if (resumeAsked === 0 || !on) return;
    resume();
    setResumed((n) => n + 1);
  }, [resumeAsked]);

  useEffect(
    () => () => {
      ignoreFailure(invoke('set_long_scroll', { on: false, chrome: [] }));
      ignoreFailure(invoke('stop_long_stitch'));
    },
    [],
  );

  useHostEvent('long-progress', ({ payload: p }) => {
    const notice = p.notice !== null;
    modes.write(longCaptureMode, (s) => (s.has === p.has && s.notice === notice ? s : { ...s, has: p.has, notice }));
    setSize({ width: p.width, height: p.height });
    setNotice(p.notice);
    setView({ x: p.viewX, y: p.viewY, width: p.viewW, height: p.viewH });
    if (p.png) setPng(p.png);
  });
  useHostEvent('long-auto', ({ payload }) => {
    const on = payload === true;
    modes.write(longCaptureMode, (s) => ({
      ...s,
      autoScrolling: on,
      hostStopKey: on ? null : s.hostStopKey,
      enterTakenAsStopAt: on ? null : s.enterTakenAsStopAt,
    }));
  });
  // The user's input stopped the scrolling in the host, which hears it before this page: the payload
  // names the key that did it when it was Enter or Escape, null for any other input.
  useHostEvent('long-auto-input', ({ payload: key }) => {
    const now = Date.now();
    const state = modes.read(longCaptureMode);
    if (state.autoScrolling) {
      // That key is on its way here, and is to be taken as this stop.
      modes.write(longCaptureMode, (s) => ({ ...s, autoScrolling: false, hostStopKey: key === null ? null : { key, at: now } }));
      return;
    }
    // This page had stopped the scrolling already, on an Enter that came after the input the host
    // names: that Enter was the user's next key, not the stop.
    const enterAt = state.enterTakenAsStopAt;
    if (enterAt === null) return;
    modes.write(longCaptureMode, (s) => ({ ...s, enterTakenAsStopAt: null }));
    if (key !== 'Enter' && now - enterAt < HOST_STOP_KEY_MS) onLateEnter();
  });

  const setAuto = (next: boolean): Promise<unknown> => {
    modes.write(longCaptureMode, (s) => ({ ...s, autoScrolling: next, hostStopKey: null, enterTakenAsStopAt: null }));
    return invoke('set_long_auto', { on: next });
  };

  const stopAuto = (key?: string): void => {
    const state = modes.read(longCaptureMode);
    if (state.autoScrolling) {
      const stopping = setAuto(false);
      // The host may have stopped on other input before this Enter: it says so (see above).
      if (key === 'Enter') modes.write(longCaptureMode, (s) => ({ ...s, enterTakenAsStopAt: Date.now() }));
      ignoreFailure(stopping);
    } else if (state.hostStopKey !== null) modes.write(longCaptureMode, (s) => ({ ...s, hostStopKey: null }));
  };
  const nudge = (key: string): void => {
    stopAuto();
    // Nothing would be stitched of a page scrolled now: it stays where the picture ends.
    if (modes.read(longCaptureMode).stopped) return;
    ignoreFailure(invoke('nudge_long_page', { vertical: direction === 'vertical', key }));
  };

  // Any press in the window takes over from automatic scrolling, seen before the page's own handlers,
  // except one on the toggle itself (its click pauses the scrolling by itself).
  useEffect(() => {
    if (!on || !auto) return;
    const pressed = (event: Event): void => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('[data-long-auto-toggle]')) return;
      stopAuto();
    };
    window.addEventListener('mousedown', pressed, true);
    window.addEventListener('dblclick', pressed, true);
    return () => {
      window.removeEventListener('mousedown', pressed, true);
      window.removeEventListener('dblclick', pressed, true);
    };
  }, [on, auto]);

  return { direction, setDirection, has, stopped, size, notice, copying, png, view, auto, setAuto, stopAuto, nudge };
}
