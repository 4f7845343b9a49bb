// The edge tab of a tucked pin: a tab against the screen edge whose click brings the pin back.

import { useEffect, useRef, useState, type ReactElement } from 'react';
import { currentLabel, inHost, invoke } from '../../runtime/bridge';
import { pinText } from '../../runtime/i18n';
import { useLanguage } from '../../runtime/language';
import { useTransparentBackground } from '../../shell/useTransparentBackground';
import './texts';
import './pins.css';

export function EdgeTabView(): ReactElement {
  useTransparentBackground();
  useLanguage();
  const label = currentLabel();
  // Drawn as a left tab until the host says otherwise.
  const [left, setLeft] = useState(true);
  const busy = useRef(false);

  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    invoke('edge_side', { edge: label }).then(
      (reply) => {
        if (active && reply === false) setLeft(false);
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, [label]);

  const back = (): void => {
    if (busy.current) return;
    busy.current = true;
    // After a success the host closes this window, so the mark stays set.
    invoke('untuck_pin', { edge: label }).catch(() => {
      busy.current = false;
    });
  };

  return (
    <div className={left ? 'pin-edge-frame left' : 'pin-edge-frame right'}>
      <button type="button" className="pin-edge" title={pinText('edge.back')} aria-label={pinText('edge.back')} onClick={back}>
        <span className="pin-edge-icon">
          <svg width="20" height="20" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.7"
            strokeLinecap="round" strokeLinejoin="round">
            <path d="M5.5 2.5h5M6.8 2.5v3.6L4.8 8.4c-.4.5-.1 1.1.5 1.1h5.4c.6 0 .9-.6.5-1.1L9.2 6.1V2.5M8 9.5v4" />
          </svg>
        </span>
        <svg className="pin-edge-chev" width="20" height="20" viewBox="0 0 16 16" fill="none" stroke="currentColor"
          strokeWidth="1.7" strokeLinecap="round" strokeLinejoin="round">
          <path d={left ? 'M6 4l4 4-4 4' : 'M10 4L6 8l4 4'} />
        </svg>
      </button>
    </div>
  );
}
