// Interface texts in English and Simplified Chinese. Views register the texts
// of their namespace when their module loads; lookups fall back to English and
// then to the key itself, so a missing text is visible but never fatal.

export const supportedLanguages = ['en', 'zh-CN'] as const;
export type Language = (typeof supportedLanguages)[number];
export const defaultLanguage: Language = 'en';
export const languageNames: Readonly<Record<Language, string>> = {
  en: 'English',
  'zh-CN': '简体中文',
};

export type MessageParams = Readonly<Record<string, unknown>>;
export type TextTables = Partial<Record<Language, Readonly<Record<string, string>>>>;

/** A host message or command failure in the form a view shows: a sentence and an optional second line. */
export interface PageMessage {
  text: string;
  detail: string;
}

/**
 * Lets the owner of a message family rewrite decoded parameters before they
 * are filled in (the settings view names shortcut actions in the user's
 * language). It is called only when a message carried at least one parameter
 * and must return a new object rather than change the one it was given.
 */
export type MessageParamsHook = (key: string, params: Readonly<Record<string, string>>) => MessageParams;

const texts: Record<Language, Map<string, string>> = { en: new Map(), 'zh-CN': new Map() };
const reportedMissing = new Map<string, Set<string>>();
const languageListeners = new Set<(language: Language) => void>();
const numberFormats = new Map<Language, Intl.NumberFormat>();
let languageInForce: Language = defaultLanguage;
let messageParamsHook: MessageParamsHook = (_key, params) => params;

function markLanguage(language: Language): void {
  if (typeof document !== 'undefined') document.documentElement.setAttribute('data-lang', language);
}

markLanguage(languageInForce);

export function isLanguage(value: unknown): value is Language {
  return value === 'en' || value === 'zh-CN';
}

export function normalizeLanguage(value: unknown): Language {
  return isLanguage(value) ? value : defaultLanguage;
}

export function currentLanguage(): Language {
  return languageInForce;
}

export function onLanguageChange(listener: (language: Language) => void): () => void {
  languageListeners.add(listener);
  return () => {
    languageListeners.delete(listener);
  };
}

/** Callers pass only languages that passed `isLanguage` or came out of `normalizeLanguage`. */
export function applyLanguage(language: Language): void {
  if (language === languageInForce) return;
  languageInForce = language;
  markLanguage(language);
  // A copy, so a listener may remove itself or others while being called.
  for (const listener of [...languageListeners]) listener(language);
}

export function registerTexts(namespace: string, tables: TextTables): void {
  for (const language of supportedLanguages) {
    const table = tables[language];
    if (!table) continue;
    for (const [key, text] of Object.entries(table)) texts[language].set(`${namespace}.${key}`, text);
  }
}

export function lookupText(language: Language, key: string): string | undefined {
  return texts[language].get(key);
}

/** Writes one console warning per key and language for the life of the page. */
export function warnMissingText(key: string, language: Language): void {
  let languages = reportedMissing.get(key);
  if (!languages) {
    languages = new Set();
    reportedMissing.set(key, languages);
  }
  if (languages.has(language)) return;
  languages.add(language);
  console.warn(`[i18n] missing ${language} text for "${key}"`);
}

export function formatNumber(value: number, language: Language = languageInForce): string {
  let format = numberFormats.get(language);
  if (!format) {
    format = new Intl.NumberFormat(language === 'zh-CN' ? 'zh-CN' : 'en');
    numberFormats.set(language, format);
  }
  return format.format(value);
}

const placeholderPattern = /\{([A-Za-z0-9_]+)\}/g;

export function fillParams(text: string, params?: MessageParams): string {
  if (!params) return text;
  return text.replace(placeholderPattern, (placeholder, name: string) => {
    // Own properties only: a placeholder such as {constructor} must not find Object's.
    const value = Object.prototype.hasOwnProperty.call(params, name) ? params[name] : undefined;
    if (value === undefined) {
      warnMissingText(placeholder, languageInForce);
      return placeholder;
    }
    return typeof value === 'number' ? formatNumber(value) : String(value);
  });
}

export function translate(key: string, params?: MessageParams): string {
  const language = languageInForce;
  const text = lookupText(language, key) ?? lookupText('en', key);
  if (text === undefined) {
    warnMissingText(key, language);
    if (language !== 'en') warnMissingText(key, 'en');
    return key;
  }
  return fillParams(text, params);
}

/** Builds the accessor of one namespace, such as `pinText("menu.close")` for "pin.menu.close". */
export function namespaceText(namespace: string): (key: string, params?: MessageParams) => string {
  return (key, params) => translate(`${namespace}.${key}`, params);
}

export const pinText = namespaceText('pin');

export function setMessageParamsHook(hook: MessageParamsHook): void {
  messageParamsHook = hook;
}

const messagePrefix = 'i18n:';

function splitOnce(text: string, separator: string): [string, string | undefined] {
  const at = text.indexOf(separator);
  return at < 0 ? [text, undefined] : [text.slice(0, at), text.slice(at + separator.length)];
}

/** Null when one value's percent-encoding is malformed, which spoils the whole message. */
function decodeParams(part: string): Record<string, string> | null {
  // No prototype, so a parameter named "__proto__" is stored like any other.
  const params: Record<string, string> = Object.create(null);
  for (const piece of part.split('&')) {
    const equals = piece.indexOf('=');
    if (equals <= 0) continue;
    try {
      params[piece.slice(0, equals)] = decodeURIComponent(piece.slice(equals + 1));
    } catch {
      return null;
    }
  }
  return params;
}

/**
 * Decodes the host's "i18n:" messages: "i18n:" key ["?" name=value ("&" name=value)*] ["#" detail].
 * Returns null for any text that is not such a message.
 */
export function decodeMessage(text: string): PageMessage | null {
  if (!text.startsWith(messagePrefix)) return null;
  const [head, detail = ''] = splitOnce(text.slice(messagePrefix.length), '#');
  const [key, paramPart] = splitOnce(head, '?');
  if (key === '') return null;
  let params: MessageParams | undefined;
  if (paramPart !== undefined) {
    const decoded = decodeParams(paramPart);
    if (!decoded) return null;
    // Without any parameter the text keeps its placeholders and reports none missing.
    if (Object.keys(decoded).length > 0) params = messageParamsHook(key, decoded);
  }
  return { text: translate(key, params), detail };
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return '';
}

/** The message to show for a failed command: the host's own message, or the fallback with its sentence beneath. */
export function messageFromError(fallbackKey: string, error: unknown): PageMessage {
  const raw = errorText(error);
  if (raw !== '') {
    const decoded = decodeMessage(raw);
    if (decoded) return decoded;
  }
  const text = translate(fallbackKey);
  return { text, detail: raw !== '' && raw !== text ? raw : '' };
}
