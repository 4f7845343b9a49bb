// The pin window's view: the pinned picture (or text card) with its glow, scaled, faded, turned and
// flipped as the host's metrics say. The wheel zooms (fades with Control), a drag moves the window (the
// host follows the pointer), a double click resets the zoom or, near the edge, tucks the pin, and the
// right button opens the menu.

import { useCallback, useEffect, useRef, useState, type ReactElement } from 'react';
import { currentLabel, inHost, invoke, useHostEvent } from '../../runtime/bridge';
import { useLanguage } from '../../runtime/language';
import type { PinSize } from '../../runtime/commands';
import { useTransparentBackground } from '../../shell/useTransparentBackground';
import { PinMenu, type PinMenuAction } from './PinMenu';
import {
  createWheelGate,
  dragStarted,
  glowShadow,
  inEdgeZone,
  menuPosition,
  pictureTransform,
  readMetrics,
  wheelDelta,
  type PinMetrics,
} from './pinGeometry';
import { errorText, usePinSource } from './usePinSource';
import './texts';
import './pins.css';

// The menu's actions that change the pin: each asks the host and gets the pin's new metrics back.
const menuCalls: Record<Exclude<PinMenuAction, 'close'>, (label: string) => Promise<PinSize>> = {
  through: (label) => invoke('toggle_click_through', { label }),
  'flip.h': (label) => invoke('flip_pin', { label, horizontal: true }),
  'flip.v': (label) => invoke('flip_pin', { label, horizontal: false }),
  'rotate.left': (label) => invoke('rotate_pin', { label, clockwise: false }),
  'rotate.right': (label) => invoke('rotate_pin', { label, clockwise: true }),
  'turn.reset': (label) => invoke('straighten_pin', { label }),
};

// A picture pin's window paints the picture beneath the page and holds back the input that comes to
// it until the page is ready: once two frames have been drawn with the glow (the wheel listener is then
// in force too), the host lets the input go.
function announceAfterTwoFrames(): () => void {
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(announcePageReady);
  });
  return () => cancelAnimationFrame(frame);
}

// A page that cannot show its picture says so as well: its note then shows alone and it takes input
// (Escape, the menu) instead of the window holding it back for ever.
function announcePageReady(): void {
  void invoke('pin_painted').catch(() => undefined);
}

// Follows the pointer from a left press on the whole document until the release: the first move of
// 3 pixels along an axis asks the host to move the window.
function usePinDrag(label: string, onError: (text: string) => void): (event: React.MouseEvent) => void {
  return useCallback(
    (event: React.MouseEvent) => {
      if (event.button !== 0) return;
      const startX = event.screenX;
      const startY = event.screenY;
      let dragging = false;
      const move = (moved: MouseEvent): void => {
        if (dragging || !dragStarted(moved.screenX - startX, moved.screenY - startY)) return;
        dragging = true;
        invoke('pin_drag_begin', { label }).catch((error: unknown) => onError(errorText(error)));
      };
      const release = (): void => {
        document.removeEventListener('mousemove', move, true);
        document.removeEventListener('mouseup', release, true);
        if (dragging) invoke('pin_drag_end').catch(() => undefined);
      };
      document.addEventListener('mousemove', move, true);
      document.addEventListener('mouseup', release, true);
    },
    [label, onError],
  );
}

// A press on the text card's scroll bar scrolls the text rather than moving the pin.
function onScrollBar(event: React.MouseEvent): boolean {
  const target = event.target as HTMLElement;
  if (!target.classList.contains('pin-card')) return false;
  const box = target.getBoundingClientRect();
  return event.clientX >= box.left + target.clientLeft + target.clientWidth;
}

export function PinView(): ReactElement {
  useTransparentBackground();
  useLanguage();
  const label = currentLabel();
  const [metrics, setMetrics] = useState<PinMetrics | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ left: number; top: number } | null>(null);
  const controlHeld = useRef(false);
  const requests = useRef(0);
  const wheelGate = useRef(createWheelGate());
  const tucking = useRef(false);
  const card = useRef<HTMLDivElement>(null);
  // A text card is measured at its natural height first; once the host has fitted the window (at most
  // 600 pixels of it), the card takes the fitted height and its text scrolls from the first line.
  const [textFitted, setTextFitted] = useState(false);
  const showError = useCallback((text: string) => setNote(text), []);
  const showSourceError = useCallback((text: string) => {
    setNote(text);
    announcePageReady();
  }, []);
  const source = usePinSource(label, setMetrics, showSourceError);
  const startDrag = usePinDrag(label, showError);

  useHostEvent('pin-metrics', (event) => {
    const payload = event.payload as Record<string, unknown> | null;
    if (payload?.label !== label) return;
    const next = readMetrics(payload);
    if (next) setMetrics(next);
  });

  const applyWhole = (reply: unknown): void => {
    const next = readMetrics(reply);
    if (next) setMetrics(next);
  };
  // Only the reply to the latest wheel or reset request is applied, so a slow one never undoes a newer.
  const applyLatest = (request: number, reply: unknown, withOpacity: boolean): void => {
    const next = readMetrics(reply);
    if (!next || request !== requests.current) return;
    setMetrics((old) => (old ? { ...old, scale: next.scale, opacity: withOpacity ? next.opacity : old.opacity } : next));
  };

  // A text card reports its size at zoom 1 and unrotated; the host sizes and shows the window.
  useEffect(() => {
    if (source.text === null || !card.current || !inHost()) return;
    const width = Math.round(card.current.offsetWidth);
    const height = Math.round(card.current.offsetHeight);
    invoke('fit_pin', { label, width, height }).then(
      (reply) => {
        const next = readMetrics(reply);
        if (next) setMetrics((old) => (old ? { ...old, scale: next.scale, height: next.height } : next));
        setTextFitted(true);
      },
      (error: unknown) => setNote(errorText(error)),
    );
  }, [source.text, label]);

  const choose = (action: PinMenuAction): void => {
    setMenu(null);
    if (action === 'close') {
      invoke('close_pin', { label }).catch(() => undefined);
      return;
    }
    menuCalls[action](label).then(
      applyWhole,
      (error: unknown) => setNote(errorText(error)),
    );
  };

  const onWheel = (event: WheelEvent): void => {
    event.preventDefault();
    const delta = wheelDelta(event.deltaY);
    if (delta === 0 || !wheelGate.current(performance.now())) return;
    const request = ++requests.current;
    invoke('pin_wheel', { label, delta, control: controlHeld.current }).then(
      (reply) => applyLatest(request, reply, true),
      (error: unknown) => setNote(errorText(error)),
    );
  };
  const root = useRef<HTMLDivElement>(null);
  const wheelHandler = useRef(onWheel);
  wheelHandler.current = onWheel;
  useEffect(() => {
    const element = root.current;
    if (!element) return undefined;
    // Not passive, so the page never scrolls under the wheel.
    const listener = (event: WheelEvent): void => wheelHandler.current(event);
    element.addEventListener('wheel', listener, { passive: false });
    return () => element.removeEventListener('wheel', listener);
  }, []);

  const onDoubleClick = (event: React.MouseEvent): void => {
    if (event.button !== 0) return;
    if (inEdgeZone(event.clientX, event.clientY, metrics?.glow ?? 0, window.innerWidth, window.innerHeight)) {
      if (tucking.current) return;
      tucking.current = true;
      setMenu(null);
      invoke('tuck_pin', { label })
        .catch((error: unknown) => setNote(errorText(error)))
        .finally(() => {
          tucking.current = false;
        });
      return;
    }
    const request = ++requests.current;
    invoke('reset_pin_scale', { label }).then(
      (reply) => applyLatest(request, reply, false),
      (error: unknown) => setNote(errorText(error)),
    );
  };

  const keys = useRef<(event: KeyboardEvent) => void>(() => undefined);
  keys.current = (event: KeyboardEvent): void => {
    if (event.key === 'Control' || event.key === 'Meta') controlHeld.current = event.type === 'keydown';
    if (event.type !== 'keydown' || metrics?.clickThrough || !document.hasFocus()) return;
    if (event.key === 'F4') {
      event.preventDefault();
      choose('through');
    } else if (event.key === 'Escape') {
      if (menu) setMenu(null);
      else invoke('close_pin', { label }).catch(() => undefined);
    }
  };
  useEffect(() => {
    const listener = (event: KeyboardEvent): void => keys.current(event);
    const blur = (): void => {
      controlHeld.current = false;
    };
    window.addEventListener('keydown', listener);
    window.addEventListener('keyup', listener);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('keydown', listener);
      window.removeEventListener('keyup', listener);
      window.removeEventListener('blur', blur);
    };
  }, []);

  const picture = source.kind === 'image' && metrics !== null;
  // Said again after every change that turns a part of the page see-through or fades it (the menu or
  // the note gone, the glow faded): the host then has the page painted afresh, where it is not composited.
  const opacity = metrics?.opacity;
  const overlays = `${menu !== null}/${note !== null}`;
  useEffect(() => (picture ? announceAfterTwoFrames() : undefined), [picture, opacity, overlays]);

  const measuring = source.text !== null && !textFitted;
  const style = metrics
    ? { width: metrics.width, height: measuring ? undefined : metrics.height, opacity: metrics.opacity,
        transform: pictureTransform(metrics), boxShadow: glowShadow(metrics.scale) }
    : { opacity: 0 };
  return (
    <div
      ref={root}
      className={source.kind === 'text' ? 'pin-root pin-text' : 'pin-root'}
      onMouseDown={(event) => {
        if (menu) setMenu(null);
        if (!onScrollBar(event)) startDrag(event);
      }}
      onDoubleClick={onDoubleClick}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenu(menuPosition(event.clientX, event.clientY, window.innerWidth, window.innerHeight));
      }}
      onSelectCapture={() => window.getSelection()?.removeAllRanges()}
    >
      {picture ? <div className="pin-glow" style={{ opacity: metrics.opacity }} /> : null}
      {source.text !== null ? (
        <div className="pin" ref={card} style={{ ...style, width: metrics?.width ?? 320 }}>
          <div className="pin-card">
            <p className="pin-text-body">{source.text}</p>
          </div>
        </div>
      ) : null}
      {note ? <div className="pin-note">{note}</div> : null}
      {menu ? (
        <PinMenu
          left={menu.left}
          top={menu.top}
          metrics={metrics}
          clickThrough={metrics?.clickThrough ?? false}
          onChoose={choose}
        />
      ) : null}
    </div>
  );
}
