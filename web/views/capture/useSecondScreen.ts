// The capture view's hold on the second-screen span: the span state for the
// layout, and a new run of the span whenever what decides it changes (the wish
// for a span, the capabilities, the available area, the monitors or the
// window's scale factor).

import { useEffect, useRef, useState } from 'react';
import { currentWindow, inHost, useHostEvent } from '../../runtime/bridge';
import { SecondScreenSpan, type SpanState } from './secondScreen';

export interface SecondScreenInputs {
  wanted: boolean;
  /** Names the capabilities; a span made under others is undone. */
  caps: string;
  /** Names the available area. */
  area: string;
}

export interface SecondScreen {
  span: SpanState | null;
  /** A new capture began: the host has dropped its span already. */
  forget(): void;
}

export function useSecondScreen({ wanted, caps, area }: SecondScreenInputs): SecondScreen {
  const [span, setSpan] = useState<SpanState | null>(null);
  const [monitorsTick, setMonitorsTick] = useState(0);
  const [scaleTick, setScaleTick] = useState(0);
  const spanner = useRef<SecondScreenSpan | null>(null);
  spanner.current ??= new SecondScreenSpan(setSpan);

  useHostEvent('monitors-changed', () => setMonitorsTick((tick) => tick + 1));

  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    let stop: (() => void) | undefined;
    currentWindow.onScaleChanged(() => setScaleTick((tick) => tick + 1)).then(
      (unlisten) => {
        if (active) stop = unlisten;
        else unlisten();
      },
      () => undefined,
    );
    return () => {
      active = false;
      stop?.();
    };
  }, []);

  useEffect(() => {
    if (inHost()) void spanner.current?.update(wanted, caps);
  }, [wanted, caps, area, monitorsTick, scaleTick]);

  return { span, forget: () => spanner.current?.forget() };
}
