// Loading a pin once per label: its kind and metrics, then its picture as bytes (a blob address the
// view releases when it goes away or replaces it) or its text.

import { useEffect, useState } from 'react';
import { inHost, invoke } from '../../runtime/bridge';
import { readMetrics, type PinMetrics } from './pinGeometry';

export interface PinSource {
  picture: string | null;
  text: string | null;
}

function asBytes(reply: ArrayBuffer | number[]): Uint8Array<ArrayBuffer> {
  return reply instanceof ArrayBuffer ? new Uint8Array(reply) : new Uint8Array(reply);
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
  const [source, setSource] = useState<PinSource>({ picture: null, text: null });
  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    let address: string | null = null;
    const load = async (): Promise<void> => {
      const reply = await invoke('pin_source', { label });
      if (!active) return;
      const metrics = readMetrics(reply?.metrics);
      if (metrics) onMetrics(metrics);
      if (reply?.kind === 'text') {
        setSource({ picture: null, text: typeof reply.text === 'string' ? reply.text : '' });
        return;
      }
      const bytes = asBytes(await invoke('pin_pixels', { label }));
      if (!active) return;
      address = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
      setSource({ picture: address, text: null });
    };
    load().catch((error: unknown) => {
      if (active) onError(errorText(error));
    });
    return () => {
      active = false;
      if (address) URL.revokeObjectURL(address);
    };
    // The source is loaded once per label; the callbacks only store what arrives.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [label]);
  return source;
}
