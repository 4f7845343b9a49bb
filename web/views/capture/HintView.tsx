// The hint window's view: one rounded line of text, low on the screen. The host stores the hint before
// it builds or shows the window, so the view asks for it when it starts and then follows the
// "hint-updated" events.

import { useEffect, useState, type ReactElement } from 'react';
import { inHost, invoke, useHostEvent } from '../../runtime/bridge';
import { useLanguage } from '../../runtime/language';
import { readHint } from './messageCommands';
import { hintLine } from './messageTexts';
import './messages.css';

export function HintView(): ReactElement {
  useLanguage();
  const [hint, setHint] = useState<string | null>(null);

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
      <p>{hintLine(hint)}</p>
    </main>
  );
}
