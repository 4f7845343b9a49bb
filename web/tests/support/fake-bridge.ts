// An in-memory host bridge. Like the shell it relays every emitted event to
// every listener (the sender's own included) in a later task, answers commands
// from handlers the test supplies and rejects unknown ones with the host's text.

import type { HostBridge, HostEvent, ShellMonitor, Unlisten } from '../../runtime/bridge';
import { onTestFinished } from 'vitest';
import { hostCommandArgs } from '../../runtime/contract.gen';

type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeBridgeOptions {
  label?: string;
  commands?: Record<string, CommandHandler>;
  /** Events whose subscription the fake refuses. */
  refuseListen?: string[];
  /** The shell's monitor list; a function may throw or reject to act as a failing shell. */
  monitors?: ShellMonitor[] | (() => ShellMonitor[] | Promise<ShellMonitor[]>);
}

/** A monitor record as the shell writes it. */
export function shellMonitor(x: number, y: number, width: number, height: number, scaleFactor = 1): ShellMonitor {
  return { name: `M${x},${y}`, position: { x, y }, size: { width, height }, scaleFactor };
}

export interface FakeBridge {
  bridge: HostBridge;
  /** Every command call, in order. */
  calls: { command: string; args: Record<string, unknown> }[];
  /** Every subscription request (refused ones too) and emission, in order. */
  log: string[];
  emitted: HostEvent[];
  /** Every size the page asked its window for, in logical pixels. */
  sizes: { width: number; height: number }[];
  /** Delivers an event from the host to every listener. */
  deliver(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  /** The window's scale factor changes, as the shell tells it. */
  changeScale(scale: number): void;
  /** How many times the page asked for the monitor list. */
  monitorQueries(): number;
  install(): void;
}

/**
 * A call the host's table would refuse is a fault in the page, whatever the
 * test's handler answers: a key the host does not read, or a required one left
 * out. Names the host does not have are answered as the host answers them.
 */
function disagreements(command: string, args: Record<string, unknown>): string[] {
  const keys = (hostCommandArgs as Record<string, readonly (readonly [string, boolean])[] | undefined>)[command];
  if (!keys) return [];
  const found: string[] = [];
  for (const key of Object.keys(args)) {
    if (!keys.some(([known]) => known === key)) found.push(`${command} does not read the key ${key}`);
  }
  for (const [key, mayBeMissing] of keys) {
    if (!mayBeMissing && !(key in args)) found.push(`${command} needs the key ${key}`);
  }
  return found;
}

export function createFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  const listeners = new Map<string, Set<(event: HostEvent) => void>>();
  const calls: FakeBridge['calls'] = [];
  const log: string[] = [];
  const emitted: HostEvent[] = [];
  const sizes: FakeBridge['sizes'] = [];
  const refused = new Set(options.refuseListen ?? []);
  const scaleListeners = new Set<(scale: number) => void>();
  let monitorQueries = 0;
  // The page may swallow a refused call, so the test fails at its end instead.
  const faults: string[] = [];
  onTestFinished(() => {
    if (faults.length > 0) throw new Error(`calls the host would refuse: ${faults.join('; ')}`);
  });
  const monitors = (): Promise<ShellMonitor[]> => {
    monitorQueries += 1;
    const given = options.monitors ?? [shellMonitor(0, 0, 1920, 1080)];
    try {
      return Promise.resolve(typeof given === 'function' ? given() : given);
    } catch (error) {
      return Promise.reject(error);
    }
  };

  const deliver = (event: string, payload: unknown): void => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
  };

  const resolved = (): Promise<void> => Promise.resolve();
  const bridge: HostBridge = {
    label: options.label ?? 'main',
    invoke(command, args) {
      faults.push(...disagreements(command, args));
      calls.push({ command, args });
      log.push(`invoke ${command}`);
      const handler = options.commands?.[command];
      if (!handler) return Promise.reject(`Command ${command} not found`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      log.push(`listen ${event}`);
      if (refused.has(event)) return Promise.reject(new Error(`listen ${event} refused`));
      let set = listeners.get(event);
      if (!set) {
        set = new Set();
        listeners.set(event, set);
      }
      set.add(handler);
      const unlisten: Unlisten = () => {
        set.delete(handler);
      };
      return Promise.resolve(unlisten);
    },
    emit(event, payload) {
      log.push(`emit ${event}`);
      emitted.push({ event, payload });
      setTimeout(() => deliver(event, payload), 0);
      return Promise.resolve();
    },
    hide: resolved,
    close: resolved,
    setTitle: resolved,
    setFocus: resolved,
    setSize(width, height) {
      sizes.push({ width, height });
      return Promise.resolve();
    },
    startDragging: resolved,
    onFocusChanged: () => Promise.resolve(() => undefined),
    availableMonitors: monitors,
    onScaleChanged(handler) {
      scaleListeners.add(handler);
      return Promise.resolve(() => {
        scaleListeners.delete(handler);
      });
    },
    convertFileSrc: (path) => `file-test://${encodeURIComponent(path)}`,
  };

  return {
    bridge,
    calls,
    log,
    emitted,
    sizes,
    deliver,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    changeScale(scale) {
      for (const handler of [...scaleListeners]) handler(scale);
    },
    monitorQueries: () => monitorQueries,
    install() {
      window.__TOVENIX__ = bridge;
    },
  };
}

export function removeBridge(): void {
  delete window.__TOVENIX__;
}

/** Lets pending replies and relayed events (delivered in later tasks) arrive. */
export async function settle(): Promise<void> {
  for (let round = 0; round < 3; round += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}
