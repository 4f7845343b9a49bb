import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../../runtime/i18n';
import { HintView } from '../../views/capture/HintView';
import { hintTextsEn, hintTextsZh, noticeTextsEn, noticeTextsZh } from '../../views/capture/messageTexts';
import { createFakeBridge, removeBridge, settle } from '../support/fake-bridge';
import { render, type Rendered } from '../support/render';

let shown: Rendered | undefined;
afterEach(() => {
  shown?.unmount();
  shown = undefined;
  removeBridge();
  act(() => applyLanguage('en'));
});

const flush = (): Promise<void> => act(settle);

async function showHint(current: () => unknown) {
  const fake = createFakeBridge({ label: 'hint', commands: { current_hint: current } });
  fake.install();
  shown = render(<HintView />);
  await flush();
  return fake;
}

const line = (): string | null | undefined => shown?.container.querySelector('main.hint > p')?.textContent;

describe('HintView', () => {
  it.each([
    ['no hint yet', null, 'Clipboard has nothing to pin.'],
    ['an empty hint', '', 'Clipboard has nothing to pin.'],
    ['a message with a parameter', 'i18n:hint.shortcut.duplicate?user=capture', 'Already used by capture.'],
    ['a message with a detail', 'i18n:hint.shortcut.register#key taken', 'Could not register this key. key taken'],
    ['plain text', 'Pinned 3 items', 'Pinned 3 items'],
    ['a reserved combination', 'i18n:hint.shortcut.reserved.win', 'The desktop keeps this combination.'],
    [
      'the settings a bad line reset',
      'i18n:hint.prefs.reset?setting=launchAtLogin%2C%20copyAs',
      'The settings file had a line Tovenix could not read. Back to the default: launchAtLogin, copyAs.',
    ],
  ])('shows %s', async (_name, reply, expected) => {
    await showHint(() => reply);
    expect(line()).toBe(expected);
  });

  it('follows hint-updated and stops listening when it goes away', async () => {
    const fake = await showHint(() => 'i18n:hint.restore.empty');
    expect(line()).toBe('There is nothing to restore.');
    act(() => fake.deliver('hint-updated', 'i18n:hint.pin.window#no display'));
    expect(line()).toBe('The pin window could not open. no display');
    shown?.unmount();
    shown = undefined;
    expect(fake.listenerCount('hint-updated')).toBe(0);
  });

  it('keeps its text when current_hint fails', async () => {
    const fake = await showHint(() => {
      throw 'host busy';
    });
    expect(line()).toBe('Clipboard has nothing to pin.');
    act(() => fake.deliver('hint-updated', 'later'));
    expect(line()).toBe('later');
  });

  // The shortcut texts are raised on this desktop: they name no other system and no menu bar it lacks.
  it('speaks of this desktop in both languages', () => {
    const texts = [
      ...Object.values(hintTextsEn),
      ...Object.values(hintTextsZh),
      noticeTextsEn['shortcut.register'],
      noticeTextsZh['shortcut.register'],
    ];
    for (const text of texts) expect(text).not.toMatch(/Windows|macOS|menu bar|菜单栏/);
    expect(noticeTextsEn['shortcut.register']).toContain('tray menu');
    expect(noticeTextsZh['shortcut.register']).toContain('托盘菜单');
  });

  it('renders again in the new language', async () => {
    await showHint(() => 'i18n:hint.clipboard.empty');
    act(() => applyLanguage('zh-CN'));
    expect(line()).toBe('剪贴板里没有可贴的内容。');
  });

  it('grows its window to a label of several lines and back for a short one', async () => {
    // The label's height follows its text as a browser would lay it out: 20 px per 40 characters.
    const observed: (() => void)[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(private readonly changed: () => void) {}
        observe(): void {
          observed.push(this.changed);
          this.changed();
        }
        disconnect(): void {}
      },
    );
    vi.spyOn(HTMLParagraphElement.prototype, 'getBoundingClientRect').mockImplementation(function (
      this: HTMLParagraphElement,
    ) {
      return { height: 16 + 20 * Math.ceil((this.textContent ?? '').length / 40) } as DOMRect;
    });
    try {
      const fake = await showHint(() => 'short');
      expect(fake.sizes).toEqual([]);
      act(() => fake.deliver('hint-updated', 'x'.repeat(100)));
      observed.forEach((changed) => changed());
      expect(fake.sizes).toEqual([{ width: 280, height: 92 }]);
      act(() => fake.deliver('hint-updated', 'short again'));
      observed.forEach((changed) => changed());
      expect(fake.sizes).toEqual([
        { width: 280, height: 92 },
        { width: 280, height: 52 },
      ]);
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });
});
