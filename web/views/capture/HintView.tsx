// The hint window's view: one rounded line of text, low on the screen. The host stores the hint before
// it builds or shows the window, so the view asks for it when it starts and then follows the
// "hint-updated" events.

import { useEffect, useRef, useState, type ReactElement, type RefObject } from 'react';
import { currentWindow, inHost, invoke, useHostEvent } from '../../runtime/bridge';
import { useLanguage } from '../../runtime/language';
import { readHint } from './messageCommands';
import { hintLine } from './messageTexts';
import './messages.css';

// The window the host makes for a hint, in logical pixels: room for one line of the label.
const WINDOW_WIDTH = 280;
const WINDOW_HEIGHT = 52;
const PAGE_PADDING = 8;

// A hint that wraps onto more lines than the window holds would lose its last lines: the window grows
// to the label, and back to its own size for a short hint. The label's size is watched rather than its
// text, so a font that arrives late or a new language counts too.
function useWindowFittingLabel(label: RefObject<HTMLParagraphElement | null>): void {
  useEffect(() => {
    const element = label.current;
    if (!inHost() || !element || typeof ResizeObserver === 'undefined') return undefined;
    let asked = WINDOW_HEIGHT;
    const fit = (): void => {
      const needed = Math.max(WINDOW_HEIGHT, Math.ceil(element.getBoundingClientRect().height + 2 * PAGE_PADDING));
      if (needed === asked) return;
      asked = needed;
      currentWindow.setSize(WINDOW_WIDTH, needed).catch(() => undefined);
    };
    const observer = new ResizeObserver(fit);
    observer.observe(element);
    return () => observer.disconnect();
  }, [label]);
}

export function HintView(): ReactElement {
  useLanguage();
  const [hint, setHint] = useState<string | null>(null);
  const label = useRef<HTMLParagraphElement>(null);
  useWindowFittingLabel(label);

  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    invoke('current_hint').then(
      (reply) => {
        if (active) setHint(readHint(reply));
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, []);
  useHostEvent('hint-updated', (event) => setHint(readHint(event.payload)));

  return (
    <main className="hint">
      <p ref={label}>{hintLine(hint)}</p>
    </main>
  );
}
