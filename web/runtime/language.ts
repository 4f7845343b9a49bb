// Keeps the page's language in step with the host, which owns the setting.
// The page starts in English and follows the host once its answer arrives.

import { useEffect, useState } from 'react';
import { inHost, invoke, listen } from './bridge';
import {
  applyLanguage,
  currentLanguage,
  normalizeLanguage,
  onLanguageChange,
  type Language,
} from './i18n';

let watching: Promise<void> | undefined;
let languageSync: Promise<void> | undefined;

/** The settings view's choice: the host saves it first, and only then does the page switch. */
export async function chooseLanguage(language: Language): Promise<void> {
  if (inHost()) await invoke('set_language', { id: language });
  applyLanguage(language);
}

export async function loadSavedLanguage(): Promise<void> {
  if (!inHost()) return;
  const reply: unknown = await invoke('get_language');
  const language = typeof reply === 'object' && reply !== null ? (reply as { language?: unknown }).language : undefined;
  applyLanguage(normalizeLanguage(language));
}

/** Subscribes to "language-changed" at most once per page; the subscription lasts as long as the page. */
export function watchLanguage(): Promise<void> {
  if (!inHost()) return Promise.resolve();
  watching ??= listen('language-changed', (event) => applyLanguage(normalizeLanguage(event.payload))).then(
    () => undefined,
  );
  return watching;
}

async function runLanguageSync(): Promise<void> {
  if (!inHost()) return;
  // Subscribe before reading, so a change made between the two is not lost.
  try {
    await watchLanguage();
  } catch (error) {
    console.warn('[i18n] could not watch for language changes yet', error);
  }
  try {
    await loadSavedLanguage();
  } catch (error) {
    console.warn('[i18n] could not read the saved language yet', error);
  }
}

/** Runs once per page; later calls get the first call's promise. Nothing is retried. */
export function startLanguageSync(): Promise<void> {
  languageSync ??= runLanguageSync();
  return languageSync;
}

/** The language in force as view state; the view renders again on every change. */
export function useLanguage(): Language {
  const [language, setLanguage] = useState<Language>(currentLanguage);
  useEffect(() => {
    setLanguage(currentLanguage());
    return onLanguageChange(setLanguage);
  }, []);
  return language;
}

export function useLanguageSync(): void {
  useEffect(() => {
    void startLanguageSync();
  }, []);
}
