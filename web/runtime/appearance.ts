// The user's appearance choice (follow the system, light or dark). It is kept
// in the page's local storage, which all windows share, and kept in step
// across open windows by two page events that the host only relays:
// "appearance-changed" {choice, from} and "appearance-asked" {from}.

import { useEffect } from 'react';
import { emit, inHost, listen, type HostEvent } from './bridge';

export const appearanceChoices = ['system', 'light', 'dark'] as const;
export type AppearanceChoice = (typeof appearanceChoices)[number];
export type Theme = 'light' | 'dark';

export const appearanceStorageKey = 'tovenix.appearance';

export function isAppearance(value: unknown): value is AppearanceChoice {
  return value === 'system' || value === 'light' || value === 'dark';
}

export function normalizeAppearance(value: unknown): AppearanceChoice {
  return isAppearance(value) ? value : 'system';
}

export function themeFor(choice: unknown, prefersDark: boolean): Theme {
  if (choice === 'light' || choice === 'dark') return choice;
  return prefersDark ? 'dark' : 'light';
}

export type AppearanceStorage = Pick<Storage, 'getItem' | 'setItem'>;

export interface AppearanceServices {
  storage: AppearanceStorage | null;
  prefersDark: () => boolean;
  paint: (theme: Theme, choice: AppearanceChoice) => void;
  announce: (choice: AppearanceChoice) => void;
}

export interface AppearanceStore {
  choice(): AppearanceChoice;
  theme(): Theme;
  /** False only while the page runs on the default "system" with nothing stored or adopted. */
  saved(): boolean;
  subscribe(callback: () => void): () => void;
  hydrate(): void;
  /** Throws for an unknown value and when the storage write fails, before anything changes. */
  set(value: unknown): void;
  /** Takes another window's choice without writing storage or announcing it. */
  adopt(value: unknown): void;
  followSystem(): void;
}

interface StoredChoice {
  choice: AppearanceChoice;
  saved: boolean;
}

function readStoredChoice(storage: AppearanceStorage | null): StoredChoice {
  const unsaved: StoredChoice = { choice: 'system', saved: false };
  if (!storage) return unsaved;
  let stored: string | null;
  try {
    stored = storage.getItem(appearanceStorageKey);
  } catch {
    return unsaved;
  }
  // An unknown stored text still counts as a saved choice, of "system".
  return stored === null ? unsaved : { choice: normalizeAppearance(stored), saved: true };
}

export function createAppearanceStore(services: AppearanceServices): AppearanceStore {
  const initial = readStoredChoice(services.storage);
  let choice = initial.choice;
  let saved = initial.saved;
  let theme = themeFor(choice, services.prefersDark());
  const subscribers = new Set<() => void>();

  const repaint = (): void => {
    theme = themeFor(choice, services.prefersDark());
    services.paint(theme, choice);
  };
  const notify = (): void => {
    for (const subscriber of [...subscribers]) subscriber();
  };

  return {
    choice: () => choice,
    theme: () => theme,
    saved: () => saved,
    subscribe(callback) {
      subscribers.add(callback);
      return () => {
        subscribers.delete(callback);
      };
    },
    hydrate() {
      const stored = readStoredChoice(services.storage);
      if (stored.saved) {
        choice = stored.choice;
        saved = true;
      }
      repaint();
      notify();
    },
    set(value) {
      if (!isAppearance(value)) throw new Error(`unknown appearance: ${String(value)}`);
      if (value === choice && saved) return;
      services.storage?.setItem(appearanceStorageKey, value);
      const changed = value !== choice;
      choice = value;
      saved = true;
      repaint();
      services.announce(choice);
      if (changed) notify();
    },
    adopt(value) {
      if (!isAppearance(value)) return;
      if (value === choice) {
        repaint();
        return;
      }
      choice = value;
      saved = true;
      repaint();
      notify();
    },
    followSystem() {
      if (choice !== 'system') return;
      const before = theme;
      repaint();
      if (theme !== before) notify();
    },
  };
}

/** This page's id in the appearance events: milliseconds in base 36, "-", up to six random characters. */
export const pageId = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;

const darkQuery = '(prefers-color-scheme: dark)';

function mediaQuery(): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(darkQuery) : null;
}

export function systemPrefersDark(): boolean {
  return mediaQuery()?.matches ?? false;
}

function pageStorage(): AppearanceStorage | null {
  try {
    return typeof window === 'undefined' ? null : (window.localStorage ?? null);
  } catch {
    return null;
  }
}

function paintPage(theme: Theme, choice: AppearanceChoice): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  root.setAttribute('data-theme', theme);
  root.setAttribute('data-appearance', choice);
  root.style.setProperty('color-scheme', theme);
}

function announceChoice(choice: AppearanceChoice): void {
  if (inHost()) emit('appearance-changed', { choice, from: pageId }).catch(() => undefined);
}

export const appearanceStore = createAppearanceStore({
  storage: pageStorage(),
  prefersDark: systemPrefersDark,
  paint: paintPage,
  announce: announceChoice,
});

// Painted while the script loads, so the first render already has its colours.
appearanceStore.hydrate();

export function appearanceChoice(): AppearanceChoice {
  return appearanceStore.choice();
}

export function onAppearanceChange(callback: () => void): () => void {
  return appearanceStore.subscribe(callback);
}

export function setAppearance(value: unknown): void {
  appearanceStore.set(value);
}

function payloadField(event: HostEvent, name: string): unknown {
  const payload = event.payload;
  return typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>)[name] : undefined;
}

function onSystemThemeChange(): void {
  const before = appearanceStore.theme();
  appearanceStore.followSystem();
  if (appearanceStore.theme() !== before) announceChoice(appearanceStore.choice());
}

async function watchOtherWindows(): Promise<void> {
  await listen('appearance-changed', (event) => {
    // A payload without `from` counts as another page's.
    if (payloadField(event, 'from') === pageId) return;
    const choice = payloadField(event, 'choice');
    if (isAppearance(choice)) appearanceStore.adopt(choice);
  });
  await listen('appearance-asked', (event) => {
    if (appearanceStore.saved() && payloadField(event, 'from') !== pageId) announceChoice(appearanceStore.choice());
  });
}

async function runAppearanceSync(): Promise<void> {
  appearanceStore.hydrate();
  mediaQuery()?.addEventListener('change', onSystemThemeChange);
  if (!inHost()) return;
  try {
    await watchOtherWindows();
  } catch (error) {
    console.warn('[theme] could not watch for appearance changes yet', error);
  }
  if (!appearanceStore.saved()) emit('appearance-asked', { from: pageId }).catch(() => undefined);
}

let appearanceSync: Promise<void> | undefined;

/** Runs once per page; later calls get the first call's promise. */
export function startAppearanceSync(): Promise<void> {
  appearanceSync ??= runAppearanceSync();
  return appearanceSync;
}

export function useAppearanceSync(): void {
  useEffect(() => {
    void startAppearanceSync();
  }, []);
}
