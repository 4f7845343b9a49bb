// The tour's calls to the host. Outside the host (a browser preview) the tour still renders and
// navigates, but calls nothing.

import { useEffect, useState } from 'react';
import { currentWindow, inHost, invoke } from '../../runtime/bridge';
import { bindingLabels } from '../../runtime/keys';

export const DEFAULT_CAPTURE_KEYS = 'Alt+1';

export function recordTourState(action: string, page: number): Promise<void> {
  if (!inHost()) return Promise.resolve();
  return invoke('record_tour_state', { action, page }).then(
    () => undefined,
    () => undefined,
  );
}

/** Logs the exit (not awaited), marks the tour seen, then closes the window, which the host hides. */
export async function exit_tour(page: number): Promise<void> {
  if (!inHost()) return;
  void recordTourState('exit', page);
  await invoke('mark_tour_seen').catch(() => undefined);
  await currentWindow.close().catch(() => undefined);
}

/** The capture keys: the default's labels, replaced once by the host's binding when it has one. */
export function useCaptureKeys(): string[] {
  const [keys, setKeys] = useState(() => bindingLabels(DEFAULT_CAPTURE_KEYS));
  useEffect(() => {
    if (!inHost()) return;
    let active = true;
    invoke('capture_shortcut').then(
      (binding) => {
        if (active && typeof binding === 'string' && binding.trim() !== '') setKeys(bindingLabels(binding));
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, []);
  return keys;
}
