import { beforeEach, describe, expect, it, vi } from 'vitest';

type Texts = typeof import('../../views/capture/texts');
type I18n = typeof import('../../runtime/i18n');
let texts: Texts;
let i18n: I18n;

// The keys the capture view and its toolbar use, in table order.
const captureKeys = [
  'tool.rect',
  'tool.pen',
  'tool.line',
  'tool.step',
  'tool.text',
  'tool.mosaic',
  'tool.eraser',
  'tool.undo',
  'tool.redo',
  'tool.recognize',
  'tool.recognize.quick',
  'tool.recognize.precise',
  'tool.recognize.close',
  'tool.long',
  'tool.record',
  'tool.pin',
  'tool.save',
  'tool.close',
  'tool.close.esc',
  'tool.copy',
  'tool.copy.enter',
  'chrome.collapse',
  'chrome.expand',
  'hint.copy',
  'hint.copy.finish',
  'hint.close',
  'hint.cancel',
  'hint.pause',
  'hint.stitch',
  'hint.scroll',
  'hint.rightClick',
  'hint.or',
  'hint.square',
  'hint.finish.typing',
  'hint.delete',
  'hint.finish',
  'hint.remove.point',
  'hint.level.change',
  'hint.level.lock',
  'hint.snap',
  'hint.admin.title',
  'hint.admin.body',
  'hint.admin.ok',
  'hint.ax.title',
  'hint.ax.body',
  'hint.ax.open',
  'hint.ax.never',
  'loupe.copied',
  'loupe.copy',
  'error.no.color',
  'failure.area-too-small',
  'failure.busy',
  'failure.no-display',
  'failure.frame-unreadable',
  'failure.out-of-bounds',
  'failure.unsupported',
  'error.shown',
  'error.action',
  'error.annotate',
  'error.copy',
  'error.save',
  'error.pin',
  'error.copyColor',
];

beforeEach(async () => {
  // Each test starts from a freshly loaded page, whose modules register their texts again.
  vi.resetModules();
  i18n = await import('../../runtime/i18n');
  texts = await import('../../views/capture/texts');
});

describe('capture texts', () => {
  it('hold the same keys in both languages, every one with a text, and the same placeholders', () => {
    expect(Object.keys(texts.captureTextsEn)).toEqual(captureKeys);
    expect(Object.keys(texts.captureTextsZh)).toEqual(captureKeys);
    const placeholders = (text: string): string[] => [...text.matchAll(/\{[A-Za-z0-9_]+\}/g)].map((m) => m[0]).sort();
    for (const key of captureKeys) {
      const en = texts.captureTextsEn[key as keyof typeof texts.captureTextsEn];
      const zh = texts.captureTextsZh[key as keyof typeof texts.captureTextsZh];
      expect(en, key).not.toBe('');
      expect(zh, key).not.toBe('');
      expect(placeholders(zh), key).toEqual(placeholders(en));
    }
  });

  it('are registered under the namespace and follow the language', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(i18n.translate('capture.tool.copy.enter')).toBe('Copy (Enter)');
    expect(texts.captureText('loupe.copy')).toBe('C copy \u00b7 Shift+C');
    i18n.applyLanguage('zh-CN');
    expect(texts.captureText('tool.long')).toBe('长截图');
    expect(texts.captureText('hint.snap')).toBe('这个应用不开放控件，已改为吸附整个窗口。');
    expect(warn).not.toHaveBeenCalled();
  });

  it('translate the host\'s failure messages in the notice window', () => {
    expect(i18n.decodeMessage('i18n:capture.failure.busy')).toEqual({ text: 'Capture is busy. Try again.', detail: '' });
    expect(i18n.decodeMessage('i18n:capture.failure.no-display#No display is available.')).toEqual({
      text: 'No display is available.',
      detail: 'No display is available.',
    });
    i18n.applyLanguage('zh-CN');
    expect(i18n.decodeMessage('i18n:capture.failure.busy')?.text).toBe('截图正忙，请稍后重试。');
    expect(i18n.decodeMessage('i18n:capture.failure.out-of-bounds')?.text).toBe('选区超出屏幕范围。');
  });
});

describe('capture error messages', () => {
  it('take the text of a rejected text, an error object, or else the "shown" sentence', () => {
    expect(texts.captureErrorText('Nothing is captured yet.')).toBe('Nothing is captured yet.');
    expect(texts.captureErrorText(new Error('broken pipe'))).toBe('broken pipe');
    expect(texts.captureErrorText({ code: 5 })).toBe('The capture could not be shown.');
    expect(texts.captureErrorText(undefined)).toBe('The capture could not be shown.');
  });

  it('decode host messages and otherwise put the host text under the step sentence', () => {
    const cases: [string, unknown, { text: string; detail: string }][] = [
      ['error.copy', 'i18n:capture.failure.area-too-small#Drag a larger area.', {
        text: 'Drag a larger area.',
        detail: 'Drag a larger area.',
      }],
      ['error.copy', 'The clipboard is busy right now, try copying again.', {
        text: 'Could not copy the capture.',
        detail: 'The clipboard is busy right now, try copying again.',
      }],
      ['error.save', 'Could not save the capture.', { text: 'Could not save the capture.', detail: '' }],
      ['error.pin', '', { text: 'Could not pin this picture.', detail: '' }],
      ['error.annotate', new Error('render failed'), { text: 'The markup could not be applied.', detail: 'render failed' }],
      ['error.copy', null, { text: 'Could not copy the capture.', detail: 'The capture could not be shown.' }],
      ['error.shown', null, { text: 'The capture could not be shown.', detail: '' }],
    ];
    for (const [key, failure, message] of cases) expect(texts.captureErrorMessage(key, failure)).toEqual(message);
  });

  it('tell a busy clipboard from other failures', () => {
    expect(texts.isClipboardBusy('The clipboard is busy right now, try copying again.')).toBe(true);
    expect(texts.isClipboardBusy(new Error('The clipboard is busy right now, try copying again.'))).toBe(true);
    expect(texts.isClipboardBusy('Nothing is captured yet.')).toBe(false);
    expect(texts.isClipboardBusy(null)).toBe(false);
  });
});
