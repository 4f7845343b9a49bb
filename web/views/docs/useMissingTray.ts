// On a desktop where no notification area runs (a bare window manager, a desktop without a tray
// extension) the Tovenix icon and its menu are not shown, though the tour and the guide send the user
// there. The host says whether one runs; these pages then name the way in: the settings shortcut,
// and the settings window's Quit.

import { useEffect, useState } from 'react';
import { inHost, invoke } from '../../runtime/bridge';

export interface MissingTray {
  /** The binding that opens the settings window, null when it has none. */
  settingsKeys: string | null;
}

async function settingsKeys(): Promise<string | null> {
  try {
    const state = await invoke('settings_state');
    return state.shortcuts.find((row) => row.id === 'openSettings')?.keys ?? null;
  } catch {
    return null;
  }
}

/** Null while a notification area shows the tray (or before the host answered, or outside it). */
export function useMissingTray(): MissingTray | null {
  const [missing, setMissing] = useState<MissingTray | null>(null);
  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    void invoke('tray_host_present').then(
      async (present) => {
        if (present || !active) return;
        const keys = await settingsKeys();
        if (active) setMissing({ settingsKeys: keys });
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, []);
  return missing;
}
