// The only door between the page and the native host. The shell injects
// `window.__TOVENIX__` at document start in each of its windows; everything the
// page asks of the host goes through the wrappers below, so the contract with
// the shell lives in one file and tests can swap in a fake bridge.

import { useEffect, useRef } from 'react';
import type { CommandArgs, CommandName, CommandReply, CommandWithoutArgs, HostSend } from './commands';
import type { HostEvents } from './contract.gen';

/** The events a page may hear or emit, as the host's event table lists them. */
export type EventName = keyof HostEvents;

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

/** One monitor as the shell lists it, in physical pixels of the desktop. */
export interface ShellMonitor {
  name: string;
  position: { x: number; y: number };
  size: { width: number; height: number };
  scaleFactor: number;
}

/** The object the shell places on the page's window before any script runs. */
export interface HostBridge {
  /** The window's label, fixed when the window was created. */
  readonly label: string;
  /** Resolves with the JSON reply or an ArrayBuffer; rejects with the error text. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent) => void): Promise<Unlisten>;
  emit(event: string, payload: unknown): Promise<void> | void;
  hide(): Promise<void>;
  close(): Promise<void>;
  setTitle(title: string): Promise<void>;
  setFocus(): Promise<void>;
  /** Logical (CSS) pixels. */
  setSize(width: number, height: number): Promise<void>;
  startDragging(): Promise<void>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<Unlisten>;
  /** Every monitor of the desktop, in the shell's order. */
  availableMonitors(): Promise<ShellMonitor[]>;
  /** Called with the new factor when the window's scale factor changes. */
  onScaleChanged(handler: (scale: number) => void): Promise<Unlisten>;
  /** Turns a local file path into an address on the shell's file protocol. */
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __TOVENIX__?: HostBridge;
  }
}

function hostBridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__TOVENIX__;
}

/** True when the page runs inside the host; an ordinary browser has no bridge. */
export function inHost(): boolean {
  return hostBridge() !== undefined;
}

function requireBridge(): HostBridge {
  const bridge = hostBridge();
  if (!bridge) throw new Error('the host bridge is not available outside the host');
  return bridge;
}

// Every wrapper answers with a promise, so a bridge that throws synchronously
// (or is missing) surfaces as a rejection the caller already handles.
function viaBridge<T>(call: (bridge: HostBridge) => Promise<T> | T): Promise<T> {
  try {
    return Promise.resolve(call(requireBridge()));
  } catch (error) {
    return Promise.reject(error);
  }
}

/** The current window's label, read from the bridge without asking the host; empty outside it. */
export function currentLabel(): string {
  return hostBridge()?.label ?? '';
}

/**
 * Calls a host command with the arguments its table lists; the reply is what the table declares. The
 * bridge itself is untyped: the one place where a reply becomes the declared type is here.
 */
export function invoke<K extends CommandWithoutArgs>(command: K): Promise<CommandReply<K>>;
export function invoke<K extends CommandName>(command: K, args: CommandArgs<K>): Promise<CommandReply<K>>;
export function invoke(command: string, args: object = {}): Promise<unknown> {
  return callHost(command, args);
}

/** `invoke` as a value, for code that is handed the host it calls. */
export const hostSend: HostSend = (command, args) => invoke(command, args);

function callHost(command: string, args: object): Promise<unknown> {
  return viaBridge((bridge) => bridge.invoke(command, { ...args }));
}

/**
 * The payload is typed as the host's event table declares it; it still comes
 * from outside the page, so handlers check what they read.
 */
export function listen<E extends EventName>(
  event: E,
  handler: (event: HostEvent<HostEvents[E]>) => void,
): Promise<Unlisten> {
  return viaBridge((bridge) => bridge.listen(event, handler as (event: HostEvent) => void));
}

export function emit<E extends EventName>(event: E, payload: HostEvents[E]): Promise<void> {
  return viaBridge((bridge) => bridge.emit(event, payload));
}

export function convertFileSrc(path: string): string {
  return requireBridge().convertFileSrc(path);
}

/** The operations the page may apply to its own window. */
export const currentWindow = {
  hide: (): Promise<void> => viaBridge((bridge) => bridge.hide()),
  close: (): Promise<void> => viaBridge((bridge) => bridge.close()),
  setTitle: (title: string): Promise<void> => viaBridge((bridge) => bridge.setTitle(title)),
  setFocus: (): Promise<void> => viaBridge((bridge) => bridge.setFocus()),
  setSize: (width: number, height: number): Promise<void> =>
    viaBridge((bridge) => bridge.setSize(width, height)),
  startDragging: (): Promise<void> => viaBridge((bridge) => bridge.startDragging()),
  onFocusChanged: (handler: (focused: boolean) => void): Promise<Unlisten> =>
    viaBridge((bridge) => bridge.onFocusChanged(handler)),
  availableMonitors: (): Promise<ShellMonitor[]> => viaBridge((bridge) => bridge.availableMonitors()),
  onScaleChanged: (handler: (scale: number) => void): Promise<Unlisten> =>
    viaBridge((bridge) => bridge.onScaleChanged(handler)),
};

/**
 * Subscribes a view to a host event while it is mounted. Outside the host it
 * does nothing. The latest handler is always called, so callers need not
 * memoise it; an unmount that races the subscription still ends it.
 */
export function useHostEvent<E extends EventName>(
  event: E,
  handler: (event: HostEvent<HostEvents[E]>) => void,
): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    let unlisten: Unlisten | undefined;
    listen(event, (received) => {
      if (active) latest.current(received);
    }).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      (error: unknown) => console.warn(`[bridge] could not listen for "${event}"`, error),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [event]);
}
