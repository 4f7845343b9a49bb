import { beforeEach, describe, expect, it, vi } from 'vitest';

type I18n = typeof import('../../runtime/i18n');
let i18n: I18n;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  // The store is page state; each test starts from a freshly loaded page.
  vi.resetModules();
  i18n = await import('../../runtime/i18n');
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  i18n.registerTexts('hint', {
    en: { 'pin.window': 'Pinned {name}', count: '{n} items', empty: '', only: 'English only' },
    'zh-CN': { 'pin.window': '已贴图 {name}', count: '{n} 项', empty: '' },
  });
});

const warnings = (): string[] => warn.mock.calls.map((call: unknown[]) => String(call[0]));

describe('translate', () => {
  it('uses the language in force, then English, and counts an empty text as present', () => {
    i18n.applyLanguage('zh-CN');
    expect(i18n.translate('hint.pin.window', { name: 'A' })).toBe('已贴图 A');
    expect(i18n.translate('hint.only')).toBe('English only');
    expect(i18n.translate('hint.empty')).toBe('');
    expect(warn).not.toHaveBeenCalled();
  });

  it('shows a missing key as itself and warns once per key and language', () => {
    i18n.applyLanguage('zh-CN');
    for (let round = 0; round < 3; round += 1) expect(i18n.translate('hint.nowhere')).toBe('hint.nowhere');
    i18n.applyLanguage('en');
    i18n.translate('hint.nowhere');
    expect(warnings()).toEqual([
      '[i18n] missing zh-CN text for "hint.nowhere"',
      '[i18n] missing en text for "hint.nowhere"',
    ]);
  });

  it('fills placeholders, formats numbers per language and keeps an absent placeholder', () => {
    expect(i18n.translate('hint.count', { n: 12345 })).toBe('12,345 items');
    i18n.applyLanguage('zh-CN');
    expect(i18n.translate('hint.count', { n: 12345 })).toBe('12,345 项');
    expect(i18n.translate('hint.pin.window')).toBe('已贴图 {name}');
    expect(warn).not.toHaveBeenCalled();
    // Only own parameters count: {constructor} must not find Object's.
    expect(i18n.fillParams('{constructor} {name}', {})).toBe('{constructor} {name}');
    i18n.fillParams('{name}', {});
    expect(warnings()).toEqual([
      '[i18n] missing zh-CN text for "{constructor}"',
      '[i18n] missing zh-CN text for "{name}"',
    ]);
  });

  it('lets a later registration replace a text and ignores unknown languages', () => {
    i18n.registerTexts('hint', { en: { only: 'Replaced' }, fr: { only: 'Remplacé' } } as never);
    expect(i18n.translate('hint.only')).toBe('Replaced');
    expect(i18n.pinText('x')).toBe('pin.x');
  });
});

describe('language in force', () => {
  it('marks the root, calls listeners over a copy and ignores the same language', () => {
    expect(document.documentElement.getAttribute('data-lang')).toBe('en');
    const seen: string[] = [];
    const removeSecond = i18n.onLanguageChange((language) => seen.push(`second ${language}`));
    const removeFirst = i18n.onLanguageChange((language) => {
      seen.push(`first ${language}`);
      removeFirst();
    });
    i18n.onLanguageChange(() => removeSecond());
    i18n.applyLanguage('zh-CN');
    i18n.applyLanguage('zh-CN');
    i18n.applyLanguage('en');
    expect(seen).toEqual(['second zh-CN', 'first zh-CN']);
    expect(document.documentElement.getAttribute('data-lang')).toBe('en');
  });

  it('normalises only the exact ids', () => {
    expect(['en', 'zh-CN', 'zh-cn', 'fr', '', null, 3].map(i18n.normalizeLanguage)).toEqual([
      'en',
      'zh-CN',
      'en',
      'en',
      'en',
      'en',
      'en',
    ]);
  });
});

describe('decodeMessage', () => {
  const cases: [string, { text: string; detail: string } | null][] = [
    ['i18n:', null],
    ['i18n:?name=a', null],
    ['i18n:#detail', null],
    ['I18N:hint.count', null],
    ['An English sentence.', null],
    ['i18n:hint.pin.window', { text: 'Pinned {name}', detail: '' }],
    ['i18n:hint.pin.window#', { text: 'Pinned {name}', detail: '' }],
    ['i18n:hint.pin.window#a#b?c=d', { text: 'Pinned {name}', detail: 'a#b?c=d' }],
    ['i18n:hint.pin.window?name=%E4%BD%A0', { text: 'Pinned 你', detail: '' }],
    ['i18n:hint.pin.window?name=%ZZ', null],
    ['i18n:hint.pin.window?name=%E4%BD', null],
    ['i18n:hint.pin.window?name=1&name=2', { text: 'Pinned 2', detail: '' }],
    ['i18n:hint.pin.window?name=b=c', { text: 'Pinned b=c', detail: '' }],
    ['i18n:hint.pin.window?x=1&&name=a+b%26c', { text: 'Pinned a+b&c', detail: '' }],
    ['i18n:hint.pin.window?name', { text: 'Pinned {name}', detail: '' }],
    ['i18n:hint.pin.window?=v', { text: 'Pinned {name}', detail: '' }],
    ['i18n:hint.count?n=12345#more', { text: '12345 items', detail: 'more' }],
    ['i18n:hint.nowhere#the host said', { text: 'hint.nowhere', detail: 'the host said' }],
  ];

  it.each(cases)('%s', (input, expected) => {
    expect(i18n.decodeMessage(input)).toEqual(expected);
  });

  it('reports nothing for placeholders of a message without parameters', () => {
    i18n.decodeMessage('i18n:hint.pin.window?name');
    expect(warn).not.toHaveBeenCalled();
  });

  it('passes taken parameters, and only those, through the message hook', () => {
    const hook = vi.fn((_key: string, params: Readonly<Record<string, string>>) => ({ ...params, name: 'hooked' }));
    i18n.setMessageParamsHook(hook);
    expect(i18n.decodeMessage('i18n:hint.pin.window?name=a')?.text).toBe('Pinned hooked');
    i18n.decodeMessage('i18n:hint.pin.window');
    i18n.decodeMessage('i18n:hint.pin.window?name');
    expect(hook).toHaveBeenCalledTimes(1);
    expect(hook.mock.calls[0]?.[0]).toBe('hint.pin.window');
  });

  it('stores a parameter named __proto__ like any other', () => {
    i18n.registerTexts('hint', { en: { proto: 'x{__proto__}' } });
    expect(i18n.decodeMessage('i18n:hint.proto?__proto__=y')?.text).toBe('xy');
  });
});

describe('messageFromError', () => {
  beforeEach(() => i18n.registerTexts('settings', { en: { 'error.language': 'Could not change the language.' } }));

  it.each([
    ['an i18n text', 'i18n:hint.pin.window?name=A#why', { text: 'Pinned A', detail: 'why' }],
    ['an English sentence', 'Disk is full.', { text: 'Could not change the language.', detail: 'Disk is full.' }],
    ['a malformed i18n text', 'i18n:hint.x?a=%ZZ', { text: 'Could not change the language.', detail: 'i18n:hint.x?a=%ZZ' }],
    ['an error object', new Error('i18n:hint.only'), { text: 'English only', detail: '' }],
    ['an error repeating the text', new Error('Could not change the language.'), { text: 'Could not change the language.', detail: '' }],
    ['an empty text', '', { text: 'Could not change the language.', detail: '' }],
    ['neither text nor error', { message: 'no' }, { text: 'Could not change the language.', detail: '' }],
  ])('of %s', (_name, error, expected) => {
    expect(i18n.messageFromError('settings.error.language', error)).toEqual(expected);
  });
});
