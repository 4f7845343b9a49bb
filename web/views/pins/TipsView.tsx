// The tip card beside a pin: its mouse and key gestures, faded in while the pointer rests on the pin.

import type { ReactElement } from 'react';
import { currentLabel } from '../../runtime/bridge';
import { pinText } from '../../runtime/i18n';
import { useLanguage } from '../../runtime/language';
import { useTransparentBackground } from '../../shell/useTransparentBackground';
import { useCompanionState } from './useCompanionState';
import './texts';
import './pins.css';

const rows = [
  ['tips.key.zoom', 'tips.zoom'],
  ['tips.key.fade', 'tips.fade'],
  ['tips.key.reset', 'tips.reset'],
  ['tips.key.tuck', 'tips.tuck'],
  ['tips.key.menu', 'tips.menu'],
  ['tips.key.close', 'tips.close'],
] as const;

export function TipsView(): ReactElement {
  useTransparentBackground();
  useLanguage();
  const state = useCompanionState(currentLabel());
  return (
    <div className={state.visible ? 'companion show' : 'companion'}>
      <div className="pin-tips" aria-hidden="true">
        {rows.map(([key, action]) => (
          <div className="pin-tips-row" key={key}>
            <span>
              <kbd>{pinText(key, { key: 'Ctrl' })}</kbd>
            </span>
            <span>{pinText(action)}</span>
          </div>
        ))}
      </div>
    </div>
  );
}
