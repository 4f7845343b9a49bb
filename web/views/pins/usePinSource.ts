// Loading a pin once per label: its kind and metrics, and a text pin's text. A picture pin's window
// paints the picture itself beneath the page, so the page never holds a copy of it.

import { useEffect, useState } from 'react';
import { inHost, invoke } from '../../runtime/bridge';
import { readMetrics, type PinMetrics } from './pinGeometry';

export interface PinSource {
  kind: 'image' | 'text' | null;
  text: string | null;
}

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function usePinSource(
  label: string,
  onMetrics: (metrics: PinMetrics) => void,
  onError: (text: string) => void,
): PinSource {
  const [source, setSource] = useState<PinSource>({ kind: null, text: null });
  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    const load = async (): Promise<void> => {
      const reply = await invoke('pin_source', { label });
      if (!active) return;
      const metrics = readMetrics(reply?.metrics);
      if (metrics) onMetrics(metrics);
      if (reply?.kind === 'text') {
        setSource({ kind: 'text', text: typeof reply.text === 'string' ? reply.text : '' });
        return;
      }
      setSource({ kind: 'image', text: null });
    };
    load().catch((error: unknown) => {
      if (active) onError(errorText(error));
    });
    return () => {
      active = false;
    };
    // The source is loaded once per label; the callbacks only store what arrives.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [label]);
  return source;
}
