// The accessibility card: whether the desktop lets this program read other
// programs' elements (`accessibility_trusted`), and the card that asks for it
// while it does not. Its open button asks the host and then checks again every
// 1500 ms, at most 40 times; its close button switches the card off for good.

import { useEffect, useRef, useState } from 'react';
import { inHost, invoke } from '../../runtime/bridge';
import { ignoreFailure } from './hostCalls';
import { readAxHintOff, storeAxHintOff } from './stageWindow';
import { useStateRef } from './useStateRef';

const axPollMs = 1500;
const axPollLimit = 40;

export interface AccessibilityCard {
  /** The last answer; null until the first arrives. */
  trusted: boolean | null;
  trustedNow(): boolean | null;
  /** The user switched the card off. */
  hintOff: boolean;
  open(): void;
  never(): void;
  /** A new capture: polling stops and the host is asked again. */
  recheck(): void;
}

export function useAccessibilityCard(): AccessibilityCard {
  const [trusted, trustedNow, setTrusted] = useStateRef<boolean | null>(null);
  const [hintOff, setHintOff] = useState(readAxHintOff);
  const polls = useRef(0);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const clearTimers = (): void => {
    timers.current.forEach((timer) => clearTimeout(timer));
    timers.current = [];
  };

  // A failed question counts as not trusted.
  const ask = (): Promise<boolean> =>
    invoke('accessibility_trusted').then(
      (reply) => {
        setTrusted(reply === true);
        return reply === true;
      },
      () => {
        setTrusted(false);
        return false;
      },
    );

  useEffect(() => {
    if (!inHost()) return undefined;
    void ask();
    return clearTimers;
    // Asked once per mount; "capture-began" asks again through recheck.
  }, []);

  const open = (): void => {
    ignoreFailure(invoke('request_accessibility'));
    polls.current = 0;
    const poll = (): void => {
      polls.current += 1;
      void ask().then((answer) => {
        if (!answer && polls.current < axPollLimit) timers.current.push(setTimeout(poll, axPollMs));
      });
    };
    timers.current.push(setTimeout(poll, axPollMs));
  };

  return {
    trusted,
    trustedNow,
    hintOff,
    open,
    never() {
      storeAxHintOff();
      setHintOff(true);
    },
    recheck() {
      clearTimers();
      void ask();
    },
  };
}
