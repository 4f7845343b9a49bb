// Recording a shortcut combination: while an action's capsule records, every key press stays in the
// page, the global shortcuts are released (a hold on the host) and the first combination is sent.

import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../runtime/bridge';
import type { SettingsState } from '../../runtime/commands';
import { buildCombination } from './keyRecorder';

export interface ShortcutRecorder {
  capturing: string | null;
  errors: Readonly<Record<string, unknown>>;
  toggle: (id: string) => void;
  end: () => void;
  clear: (id: string) => void;
}

export function useShortcutRecorder(onState: (state: SettingsState) => void, onIdleEscape: () => void): ShortcutRecorder {
  const [capturing, setCapturing] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, unknown>>({});
  const current = useRef<string | null>(null);

  const hold = useCallback((id: string, active: boolean) => {
    invoke('set_shortcut_capture', { active }).catch((error: unknown) => setErrors((e) => ({ ...e, [id]: error })));
  }, []);

  const end = useCallback(() => {
    const id = current.current;
    if (id === null) return;
    current.current = null;
    setCapturing(null);
    hold(id, false);
  }, [hold]);

  const send = useCallback(
    (id: string, combination: string | null) => {
      invoke('set_shortcut', { action: id, combination })
        .then((state) => {
          onState(state);
          setErrors((e) => {
            const { [id]: _dropped, ...rest } = e;
            return rest;
          });
        })
        .catch((error: unknown) => setErrors((e) => ({ ...e, [id]: error })));
    },
    [onState],
  );

  const toggle = useCallback(
    (id: string) => {
      if (current.current === id) return end();
      current.current = id;
      setCapturing(id);
      hold(id, true);
    },
    [end, hold],
  );

  const clear = useCallback((id: string) => send(id, null), [send]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      const id = current.current;
      if (id === null) {
        if (event.key === 'Escape') onIdleEscape();
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      if (event.key === 'Escape') return end();
      const combination = buildCombination(event);
      if (combination === null) return;
      end(); // the release goes out before the new binding
      send(id, combination);
    };
    const onBlur = (): void => end();
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
      end();
    };
  }, [end, send, onIdleEscape]);

  return { capturing, errors, toggle, end, clear };
}
