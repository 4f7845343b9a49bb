import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage } from '../../runtime/i18n';
import { NoticeView } from '../../views/capture/NoticeView';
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

async function showNotice(current: unknown) {
  const fake = createFakeBridge({
    label: 'notice',
    commands: {
      current_notice: () => current,
      dismiss_notice: () => null,
      begin_capture: () => null,
      open_screen_settings: () => null,
      open_rescued_folder: () => null,
    },
  });
  fake.install();
  shown = render(<NoticeView />);
  await flush();
  return fake;
}

function view() {
  const main = shown!.container.querySelector('main.notice')!;
  const paragraphs = [...main.querySelectorAll('p')].map((p) => p.textContent);
  const buttons = [...main.querySelectorAll('.actions button')].map((b) => `${b.className}:${b.textContent}`);
  return { title: main.querySelector('h1')?.textContent, paragraphs, buttons };
}

describe('NoticeView', () => {
  it.each([
    [
      'permission',
      'ignored',
      {
        title: 'Screen Recording is off',
        paragraphs: [expect.stringMatching(/^Allow Tovenix in System Settings/)],
        buttons: ['primary:Open System Settings', 'secondary:Try again', 'secondary:Close'],
      },
    ],
    [
      'allowed',
      'ignored',
      {
        title: 'Screen Recording is allowed',
        paragraphs: [expect.stringMatching(/^Tovenix already has permission/)],
        buttons: ['primary:Try again', 'secondary:Close'],
      },
    ],
    [
      'secure',
      'i18n:notice.secure.body#the secure desktop was up',
      {
        title: 'The screen is locked and cannot be read.',
        paragraphs: ['Nothing was captured.'],
        buttons: ['primary:OK'],
      },
    ],
    [
      'error',
      'the grab failed',
      {
        title: 'Capture did not start',
        paragraphs: ['Something went wrong.', 'the grab failed'],
        buttons: ['primary:Close'],
      },
    ],
    [
      'error',
      'i18n:notice.error.window#web view crashed',
      {
        title: 'Capture did not start',
        paragraphs: ['Could not open the capture window.', 'web view crashed'],
        buttons: ['primary:Close'],
      },
    ],
    [
      'error',
      'i18n:notice.shortcut.register?label=Alt%2B1',
      {
        title: 'Capture did not start',
        paragraphs: ['The shortcut Alt+1 could not be registered. You can still use Capture in the tray menu.'],
        buttons: ['primary:Close'],
      },
    ],
    [
      'rescued',
      'i18n:notice.rescued.body?name=tovenix%2B24-03-05%2006-07-05.mp4#/home/ana/Pictures/Tovenix',
      {
        title: 'A recording was kept',
        paragraphs: [
          'The recording cut short last time was not saved. It is kept as tovenix+24-03-05 06-07-05.mp4 in this folder:',
          '/home/ana/Pictures/Tovenix',
        ],
        buttons: ['primary:Open folder', 'secondary:Close'],
      },
    ],
  ])('shows a %s notice (%s)', async (kind, message, expected) => {
    await showNotice({ kind, message });
    expect(view()).toEqual(expected);
  });

  it('shows the error layout without a notice', async () => {
    await showNotice(null);
    expect(view()).toEqual({ title: 'Capture did not start', paragraphs: ['Something went wrong.'], buttons: ['primary:Close'] });
  });

  it('sends each button command without waiting', async () => {
    const fake = await showNotice({ kind: 'permission', message: '' });
    const buttons = [...shown!.container.querySelectorAll<HTMLButtonElement>('.actions button')];
    act(() => buttons.forEach((button) => button.click()));
    expect(fake.calls.map((call) => call.command)).toEqual([
      'current_notice',
      'open_screen_settings',
      'begin_capture',
      'dismiss_notice',
    ]);
  });

  it('opens the kept recording\'s folder and goes', async () => {
    const fake = await showNotice({ kind: 'rescued', message: 'i18n:notice.rescued.body?name=a.mp4#/home/ana' });
    act(() => shown!.container.querySelector<HTMLButtonElement>('.actions button.primary')!.click());
    expect(fake.calls.map((call) => call.command)).toEqual(['current_notice', 'open_rescued_folder', 'dismiss_notice']);
  });

  it('replaces its content on notice-updated and follows the language', async () => {
    const fake = await showNotice({ kind: 'secure', message: '' });
    act(() => fake.deliver('notice-updated', { kind: 'error', message: 'i18n:notice.error.capture#x11 said no' }));
    expect(view().paragraphs).toEqual(['The screen could not be captured.', 'x11 said no']);
    act(() => applyLanguage('zh-CN'));
    expect(view()).toEqual({ title: '截图未能开始', paragraphs: ['这次没能截到屏幕。', 'x11 said no'], buttons: ['primary:关闭'] });
  });
});
