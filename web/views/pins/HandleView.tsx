// The handle beside a click-through pin: its button takes the pin out of click-through, the wheel over
// it fades the pin, and its window follows the button's size.

import { useEffect, useRef, type ReactElement } from 'react';
import { currentLabel, currentWindow, inHost, invoke } from '../../runtime/bridge';
import { pinText } from '../../runtime/i18n';
import { clickThroughKeyLabel } from '../../runtime/keys';
import { useLanguage } from '../../runtime/language';
import { useTransparentBackground } from '../../shell/useTransparentBackground';
import { createWheelGate, handleWindowSize, wheelDelta } from './pinGeometry';
import { useCompanionState } from './useCompanionState';
import './texts';
import './pins.css';

function useWindowFittingButton(button: React.RefObject<HTMLButtonElement | null>, text: string): void {
  useEffect(() => {
    const element = button.current;
    if (!inHost() || !element) return undefined;
    const fit = (): void => {
      const size = handleWindowSize(element.getBoundingClientRect().width);
      if (size) currentWindow.setSize(size.width, size.height).catch(() => undefined);
    };
    fit();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(fit);
    observer.observe(element);
    return () => observer.disconnect();
  }, [button, text]);
}

export function HandleView(): ReactElement {
  useTransparentBackground();
  useLanguage();
  const label = currentLabel();
  const state = useCompanionState(label);
  const leaving = useRef(false);
  const gate = useRef(createWheelGate());
  const button = useRef<HTMLButtonElement>(null);
  const key = clickThroughKeyLabel;
  const hint = pinText(state.conflict ? 'handle.hint.conflict' : 'handle.hint', { key });
  useWindowFittingButton(button, hint);

  useEffect(() => {
    const onWheel = (event: WheelEvent): void => {
      event.preventDefault();
      const delta = wheelDelta(event.deltaY);
      if (delta === 0 || !gate.current(performance.now())) return;
      invoke('fade_click_through', { handle: label, delta }).catch(() => undefined);
    };
    window.addEventListener('wheel', onWheel, { passive: false });
    return () => window.removeEventListener('wheel', onWheel);
  }, [label]);

  const leave = (): void => {
    if (leaving.current) return;
    leaving.current = true;
    invoke('leave_click_through', { handle: label })
      .catch(() => undefined)
      .finally(() => {
        leaving.current = false;
      });
  };

  return (
    <div className={state.visible ? 'companion show' : 'companion'}>
      <button
        ref={button}
        type="button"
        className="pin-handle"
        title={pinText('handle.hint', { key })}
        aria-label={pinText('handle.exit')}
        onClick={leave}
      >
        <span className="pin-handle-icon">
          <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.6"
            strokeLinecap="round" strokeLinejoin="round">
            <rect x="2" y="2" width="10" height="10" rx="2" strokeDasharray="2 2" />
            <path d="M7 6 L14 9 L10.8 10 L9.8 13.2 Z" />
          </svg>
        </span>
        <span>{pinText('handle.exit')}</span>
        <span className="pin-handle-divider" />
        <span className="pin-handle-hint">{hint}</span>
      </button>
    </div>
  );
}
