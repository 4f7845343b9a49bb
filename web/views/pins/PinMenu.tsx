// The pin's context menu: seven items in a fixed order; every item closes the menu first.

import type { ReactElement } from 'react';
import { pinText } from '../../runtime/i18n';
import { isTurned, type PinMetrics } from './pinGeometry';

export type PinMenuAction = 'through' | 'flip.h' | 'flip.v' | 'rotate.left' | 'rotate.right' | 'turn.reset' | 'close';

interface PinMenuProps {
  left: number;
  top: number;
  metrics: PinMetrics | null;
  clickThrough: boolean;
  onChoose: (action: PinMenuAction) => void;
}

export function PinMenu({ left, top, metrics, clickThrough, onChoose }: PinMenuProps): ReactElement {
  const items: { action: PinMenuAction; text: string; disabled?: boolean }[] = [
    { action: 'through', text: pinText(clickThrough ? 'through.exit' : 'through') },
    { action: 'flip.h', text: pinText('flip.h') },
    { action: 'flip.v', text: pinText('flip.v') },
    { action: 'rotate.left', text: pinText('rotate.left') },
    { action: 'rotate.right', text: pinText('rotate.right') },
    { action: 'turn.reset', text: pinText('turn.reset'), disabled: !metrics || !isTurned(metrics) },
    { action: 'close', text: pinText('close') },
  ];
  return (
    <div
      className="pin-menu"
      role="menu"
      style={{ left, top }}
      onMouseDown={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.preventDefault()}
    >
      {items.map((item) => (
        <button
          key={item.action}
          type="button"
          role="menuitem"
          disabled={item.disabled}
          data-action={item.action}
          onClick={() => onChoose(item.action)}
        >
          {item.text}
        </button>
      ))}
    </div>
  );
}
