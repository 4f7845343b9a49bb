import { createElement } from 'react';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeBridge, removeBridge, settle } from '../support/fake-bridge';
import { render } from '../support/render';

type I18n = typeof import('../../runtime/i18n');
type LanguageSync = typeof import('../../runtime/language');
let i18n: I18n;
let sync: LanguageSync;

beforeEach(async () => {
  vi.resetModules();
  i18n = await import('../../runtime/i18n');
  sync = await import('../../runtime/language');
});

afterEach(removeBridge);

describe('language sync with the host', () => {
  it('subscribes before reading, then follows the host once', async () => {
    const host = createFakeBridge({ commands: { get_language: () => ({ language: 'zh-CN', chosen: true }) } });
    host.install();
    const first = sync.startLanguageSync();
    expect(sync.startLanguageSync()).toBe(first);
    await first;
    expect(host.log).toEqual(['listen language-changed', 'invoke get_language']);
    expect(i18n.currentLanguage()).toBe('zh-CN');
    expect(document.documentElement.getAttribute('data-lang')).toBe('zh-CN');

    host.deliver('language-changed', 'fr');
    expect(i18n.currentLanguage()).toBe('en');
    host.deliver('language-changed', 'zh-CN');
    expect(i18n.currentLanguage()).toBe('zh-CN');
    await sync.watchLanguage();
    expect(host.listenerCount('language-changed')).toBe(1);
  });

  it('takes a reply without a language as English', async () => {
    createFakeBridge({ commands: { get_language: () => ({ chosen: false }) } }).install();
    i18n.applyLanguage('zh-CN');
    await sync.startLanguageSync();
    expect(i18n.currentLanguage()).toBe('en');
  });

  it('warns about each failure, keeps its language and retries nothing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const host = createFakeBridge({ refuseListen: ['language-changed'] });
    host.install();
    await sync.startLanguageSync();
    await sync.startLanguageSync();
    expect(warn.mock.calls.map((call) => call[0])).toEqual([
      '[i18n] could not watch for language changes yet',
      '[i18n] could not read the saved language yet',
    ]);
    expect(host.log).toEqual(['listen language-changed', 'invoke get_language']);
    expect(i18n.currentLanguage()).toBe('en');
  });

  it('does nothing with the host outside it', async () => {
    await sync.startLanguageSync();
    await sync.chooseLanguage('zh-CN');
    expect(i18n.currentLanguage()).toBe('zh-CN');
  });
});

describe('chooseLanguage', () => {
  it('applies the language only after the host saved it', async () => {
    let saved!: () => void;
    const host = createFakeBridge({
      commands: { set_language: () => new Promise<void>((resolve) => (saved = resolve)) },
    });
    host.install();
    const choice = sync.chooseLanguage('zh-CN');
    await settle();
    expect(host.calls).toEqual([{ command: 'set_language', args: { id: 'zh-CN' } }]);
    expect(i18n.currentLanguage()).toBe('en');
    saved();
    await choice;
    expect(i18n.currentLanguage()).toBe('zh-CN');
  });

  it('rejects with the host error and keeps the language', async () => {
    createFakeBridge({
      commands: {
        set_language: () => {
          throw 'zh-CN is not a language option.';
        },
      },
    }).install();
    await expect(sync.chooseLanguage('zh-CN')).rejects.toBe('zh-CN is not a language option.');
    expect(i18n.currentLanguage()).toBe('en');
  });
});

it('useLanguage renders the view again on every change', () => {
  const Probe = () => createElement('span', null, sync.useLanguage());
  const view = render(createElement(Probe));
  expect(view.container.textContent).toBe('en');
  act(() => i18n.applyLanguage('zh-CN'));
  expect(view.container.textContent).toBe('zh-CN');
  view.unmount();
});
