// A companion window's state as the host tells it: asked once at start, then followed through the
// "companion-state" events that carry the window's own label.

import { useEffect, useState } from 'react';
import { inHost, invoke, useHostEvent } from '../../runtime/bridge';

export interface CompanionState {
  label: string;
  visible: boolean;
  conflict: boolean;
}

export function readCompanionState(value: unknown, label: string): CompanionState | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (v.label !== label) return null;
  return { label, visible: v.visible === true, conflict: v.conflict === true };
}

export function useCompanionState(label: string): CompanionState {
  const [state, setState] = useState<CompanionState>({ label, visible: false, conflict: false });
  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    invoke('companion_state', { window: label }).then(
      (reply) => {
        const next = readCompanionState(reply, label);
        if (active && next) setState(next);
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, [label]);
  useHostEvent('companion-state', (event) => {
    const next = readCompanionState(event.payload, label);
    if (next) setState(next);
  });
  return state;
}
