// Clock probes: pairs of the page's clock around one host round trip, with the
// host's native clock read in between, from which the host maps page time onto
// recording time.

import type { ClockProbeRecord } from '../../../runtime/contract.gen';
import type { StreamSend } from './annotationStream';

/** A probe as the host reads it, every value taken (the host would read one left out as 0). */
export type ClockProbe = Required<ClockProbeRecord>;

export const defaultProbeCount = 5;
/** How long a start waits for its probes before it goes on with those that have come. */
export const startProbeLimitMs = 600;

/**
 * Probes one after another; a failed round is skipped. `onProbe` hears of each probe as it comes,
 * so a caller with a deadline can go on with those it has.
 */
export async function takeClockProbes(
  send: StreamSend,
  now: () => number,
  count = defaultProbeCount,
  onProbe: (probes: readonly ClockProbe[]) => void = () => undefined,
): Promise<ClockProbe[]> {
  const probes: ClockProbe[] = [];
  for (let round = 0; round < count; round += 1) {
    const t0 = now();
    try {
      const answer = await send('record_probe', { frontBeforeMs: t0 });
      const nativeSec = answer?.nativeSec;
      if (typeof nativeSec !== 'number' || !Number.isFinite(nativeSec)) continue;
      probes.push({ frontBeforeMs: t0, frontAfterMs: now(), nativeSec });
      onProbe(probes);
    } catch {
      // A lost round only narrows the clock's bounds less.
    }
  }
  return probes;
}

/**
 * The probes a start sends. After the limit it goes on with the probes that have come, but never
 * with none while rounds are still running: without a probe the host cannot place the page's
 * annotation times and refuses the start. Only when every round failed is the list empty.
 */
export function probesForStart(
  send: StreamSend,
  now: () => number,
  wait: (ms: number) => Promise<void>,
  limitMs = startProbeLimitMs,
): Promise<ClockProbe[]> {
  return new Promise((resolve) => {
    let limitPassed = false;
    let done = false;
    const finish = (probes: readonly ClockProbe[]): void => {
      if (done) return;
      done = true;
      resolve([...probes]);
    };
    let latest: readonly ClockProbe[] = [];
    void takeClockProbes(send, now, defaultProbeCount, (probes) => {
      latest = probes;
      if (limitPassed) finish(probes);
    }).then(finish);
    void wait(limitMs).then(() => {
      limitPassed = true;
      if (latest.length > 0) finish(latest);
    });
  });
}
