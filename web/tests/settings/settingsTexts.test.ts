import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage, decodeMessage, translate } from '../../runtime/i18n';
import { buildCombination } from '../../views/settings/keyRecorder';
import { describeRestoreResult } from '../../views/settings/restoreNote';
import { SHORTCUT_REFERENCE } from '../../views/settings/shortcutReference';
import { actionTextsEn, actionTextsZh, settingsTextsEn, settingsTextsZh } from '../../views/settings/texts';
import '../../views/capture/messageTexts';

afterEach(() => applyLanguage('en'));

describe('settings texts', () => {
  it('has the same keys in both languages', () => {
    expect(Object.keys(settingsTextsEn)).toHaveLength(92);
    expect(Object.keys(settingsTextsZh).sort()).toEqual(Object.keys(settingsTextsEn).sort());
    expect(Object.keys(actionTextsZh).sort()).toEqual(Object.keys(actionTextsEn).sort());
    expect(SHORTCUT_REFERENCE.map((g) => g.rows.length)).toEqual([5, 12, 7, 4, 4, 4]);
  });

  it('fills placeholders and names the other action of a duplicate in the page language', () => {
    expect(translate('settings.update.upToDate', { version: '0.3.0' })).toBe('Tovenix 0.3.0 is up to date.');
    expect(decodeMessage('i18n:hint.shortcut.duplicate?user=closeAllPins')?.text).toBe('Already used by Close All Pins.');
    applyLanguage('zh-CN');
    expect(decodeMessage('i18n:hint.shortcut.duplicate?user=Close%20All%20Pins')?.text).toContain('关闭全部贴图');
  });
});

describe('restore note', () => {
  it.each([
    ['en', null, 'Restored.'],
    ['en', 'Some items did not reset: Launch at login, Capture shortcut.', 'Some items did not reset: Launch at login, Capture shortcut.'],
    ['zh-CN', 'Some items did not reset: Launch at login, Capture shortcut.', '有些项没能恢复：开机时启动、截图 的快捷键。'],
    ['en', 'settings.conf could not be written', 'Some settings were not reset. settings.conf could not be written'],
  ] as const)('in %s for %s', (language, raw, expected) => {
    applyLanguage(language);
    expect(describeRestoreResult(raw)).toBe(expected);
  });
});

describe('key recording', () => {
  const press = (code: string, mods: Partial<Record<'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey', boolean>> = {}) =>
    buildCombination({ code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods });
  it.each([
    ['S', { ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+S'],
    ['ArrowUp', { altKey: true }, 'Alt+UP'],
    ['Numpad7', { metaKey: true, ctrlKey: true }, 'Cmd+Ctrl+NUM7'],
    ['F24', { ctrlKey: true }, 'Ctrl+F24'],
    ['Backquote', { altKey: true }, 'Alt+`'],
  ])('%s gives a combination', (key, mods, expected) => {
    expect(press(key.length === 1 ? `Key${key}` : key, mods)).toBe(expected);
  });
  it('gives nothing for modifiers alone, bare keys and unnamed keys', () => {
    expect(press('ShiftLeft', { shiftKey: true })).toBeNull();
    expect(press('KeyA')).toBeNull();
    expect(press('F25', { ctrlKey: true })).toBeNull();
    expect(press('IntlBackslash', { ctrlKey: true })).toBeNull();
  });
});
