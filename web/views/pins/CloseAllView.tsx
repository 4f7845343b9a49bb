// The close-all confirmation: how many pins would close, and the two answers.

import { useEffect, useState, type ReactElement } from 'react';
import { inHost, invoke, useHostEvent } from '../../runtime/bridge';
import { pinText } from '../../runtime/i18n';
import { useLanguage } from '../../runtime/language';
import { useTransparentBackground } from '../../shell/useTransparentBackground';
import './texts';
import './pins.css';

function readCount(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null;
}

export function CloseAllView(): ReactElement {
  useTransparentBackground();
  useLanguage();
  const [count, setCount] = useState(0);

  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    invoke('close_all_count').then(
      (reply) => {
        const next = readCount(reply);
        if (active && next !== null) setCount(next);
      },
      () => undefined,
    );
    const onKey = (event: KeyboardEvent): void => {
      if (event.key === 'Escape') invoke('dismiss_close_all').catch(() => undefined);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      active = false;
      window.removeEventListener('keydown', onKey);
    };
  }, []);
  useHostEvent('close-all-count', (event) => {
    const next = readCount(event.payload);
    if (next !== null) setCount(next);
  });

  return (
    <div className="close-all">
      <div>
        <h1>{pinText('closeAll.title')}</h1>
        <p>{pinText('closeAll.body', { count })}</p>
      </div>
      <div className="close-all-actions">
        <button type="button" className="secondary" onClick={() => void invoke('dismiss_close_all').catch(() => undefined)}>
          {pinText('closeAll.cancel')}
        </button>
        <button type="button" className="primary" onClick={() => void invoke('confirm_close_all').catch(() => undefined)}>
          {pinText('closeAll.confirm')}
        </button>
      </div>
    </div>
  );
}
