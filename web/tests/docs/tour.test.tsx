import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../../runtime/i18n';
import {
  demo_frame,
  demo_time_text,
  initial_player_state,
  player_step,
  segment_fills,
  type PlayerState,
} from '../../views/docs/demoPlayer';
import { active_section, GUIDE_CONTENT } from '../../views/docs/guideContent';
import { TourView } from '../../views/docs/TourView';
import { UserGuideView } from '../../views/docs/UserGuideView';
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

describe('demo player', () => {
  const D = 4000;
  it('pauses and resumes at the same time, and ends at the full duration', () => {
    let state: PlayerState = initial_player_state(D, false);
    state = player_step(state, { kind: 'tick', elapsed: 2500 }, D);
    state = player_step(state, { kind: 'toggle' }, D);
    expect(player_step(state, { kind: 'tick', elapsed: 3900 }, D)).toEqual({ phase: 'paused', elapsed: 2500 });
    state = player_step(state, { kind: 'toggle' }, D);
    expect(state).toEqual({ phase: 'playing', elapsed: 2500 });
    expect(demo_frame(state, D)).toBe(1);
    expect(segment_fills(2500, D)).toEqual([1, 1, 0.5, 0]);
    expect(demo_time_text(2500, D)).toBe('0:03 / 0:04');
    state = player_step(state, { kind: 'tick', elapsed: 9999 }, D);
    expect(state).toEqual({ phase: 'ended', elapsed: D });
    expect(player_step(state, { kind: 'toggle' }, D)).toEqual({ phase: 'playing', elapsed: 0 });
  });

  it.each([
    [{ phase: 'playing', elapsed: 0 }, 0],
    [{ phase: 'playing', elapsed: 1333 }, 0],
    [{ phase: 'playing', elapsed: 1334 }, 1],
    [{ phase: 'paused', elapsed: 3999 }, 2],
    [{ phase: 'ended', elapsed: 0 }, 2],
  ] as [PlayerState, number][])('demo_frame(%j) is %i', (state, frame) => expect(demo_frame(state, D)).toBe(frame));

  it('starts ended on the last frame with reduced motion', () => {
    expect(initial_player_state(3000, true)).toEqual({ phase: 'ended', elapsed: 3000 });
  });
});

const settingsState = (settingsKeys: string | null) => ({
  shortcuts: [
    { id: 'capture', label: 'Capture', keys: 'Alt+1' },
    { id: 'openSettings', label: 'Open Settings', keys: settingsKeys },
  ],
});

async function showTour(binding: unknown = '', trayPresent = true, settingsKeys: string | null = 'Alt+5') {
  const fake = createFakeBridge({
    label: 'onboarding',
    commands: {
      record_tour_state: () => null,
      mark_tour_seen: () => null,
      capture_shortcut: () => binding,
      open_user_guide: () => null,
      open_doc: () => null,
      view_ready: () => null,
      tray_host_present: () => trayPresent,
      settings_state: () => settingsState(settingsKeys),
    },
  });
  fake.install();
  shown = render(<TourView />);
  await flush();
  return fake;
}

const click = (text: string) =>
  act(() => [...shown!.container.querySelectorAll('button')].find((button) => button.textContent === text)!.click());

describe('TourView', () => {
  it('logs every page, exits on Escape (log, mark seen, close) and restarts on "tour-reset"', async () => {
    const fake = await showTour();
    const close = vi.spyOn(fake.bridge, 'close');
    click('Next');
    click('Next');
    await flush();
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    await flush();
    const tourCalls = ['record_tour_state', 'mark_tour_seen'];
    expect(fake.calls.filter((call) => tourCalls.includes(call.command))).toEqual([
      { command: 'record_tour_state', args: { action: 'page', page: 0 } },
      { command: 'record_tour_state', args: { action: 'page', page: 1 } },
      { command: 'record_tour_state', args: { action: 'page', page: 2 } },
      { command: 'record_tour_state', args: { action: 'exit', page: 2 } },
      { command: 'mark_tour_seen', args: {} },
    ]);
    expect(close).toHaveBeenCalledTimes(1);
    act(() => fake.deliver('tour-reset', null));
    await flush();
    expect(shown!.container.querySelector('h1')!.textContent).toBe('Welcome to Tovenix');
    // Ready at its first render and again once back on the first page, for the host to show it then.
    expect(fake.calls.filter((call) => call.command === 'view_ready')).toHaveLength(2);
  });

  it.each([
    ['en', true, 'Alt+5', 'Click the Tovenix icon in the tray of your panel and choose Capture.'],
    [
      'en',
      false,
      'Alt+5',
      'This desktop shows no tray, so the Tovenix icon and its menu are not there. Press Alt+5 to open Settings; its About page has Quit Tovenix.',
    ],
    [
      'en',
      false,
      null,
      'This desktop shows no tray, so the Tovenix icon and its menu are not there. Capture with the capture shortcut; Quit Tovenix is on the About page of Settings.',
    ],
    ['zh-CN', false, 'Ctrl+Alt+S', '这个桌面没有托盘，看不到 Tovenix 图标和它的菜单。按 Ctrl+Alt+S 打开设置，“关于”页里有“退出 Tovenix”。'],
  ] as const)('the tray page in %s with a tray host %s and settings keys %s', async (language, tray, keys, lead) => {
    act(() => applyLanguage(language));
    await showTour('', tray, keys);
    click(language === 'en' ? 'Next' : '下一步');
    click(language === 'en' ? 'Next' : '下一步');
    expect(shown!.container.querySelector('.ob-lead')!.textContent).toBe(lead);
  });

  it('shows the capture binding from the host as key caps', async () => {
    await showTour('Ctrl+Shift+S');
    click('Next');
    const lead = shown!.container.querySelector('.ob-lead')!;
    expect(lead.textContent).toBe('Press Ctrl + Shift + S, then drag over the part of the screen you want to keep.');
    expect([...lead.querySelectorAll('.ob-key')].map((key) => key.textContent)).toEqual(['Ctrl', 'Shift', 'S']);
    expect(shown!.container.querySelector('.ob-demo-key')!.textContent).toBe('Ctrl+Shift+S');
  });

  it('keeps the default keys when the host has no binding, and offers the guide and documents last', async () => {
    const fake = await showTour(Promise.reject('no'));
    click('Next');
    expect(shown!.container.querySelector('.ob-demo-key')!.textContent).toBe('Alt+1');
    click('Next');
    click('Next');
    click('Open User Guide');
    await flush();
    expect(fake.calls.some((call) => call.command === 'open_user_guide')).toBe(true);
    expect(shown!.container.querySelectorAll('.ob-legal-row').length).toBe(3);
    expect([...shown!.container.querySelectorAll('.ob-footer button')].map((b) => b.textContent)).toEqual(['Back', 'Get Started']);
  });
});

describe('user guide', () => {
  it.each([
    [[0, 40, 300], 0, 'capture'],
    [[-200, 4, 300], 4, 'pin'],
    [[-500, -100, -1], 4, 'mark-up'],
    [[10, 40, 300], 4, 'capture'],
  ])('active_section(%j, limit %i) is %s', (tops, limit, id) => {
    const sections = tops.map((top, index) => ({ id: ['capture', 'pin', 'mark-up'][index]!, top }));
    expect(active_section(sections, limit)).toBe(id);
  });

  it('has the sections and step counts of each language', () => {
    const shape = (language: 'en' | 'zh-CN') =>
      GUIDE_CONTENT[language].sections.map((s) => `${s.id}:${s.paragraphs.length}/${s.steps?.length ?? 0}`);
    expect(shape('en')).toEqual([
      'capture:1/4', 'pin:2/6', 'mark-up:2/4', 'text-recognition:2/4', 'long-capture:1/3', 'recording:2/3',
      'settings-and-shortcuts:1/5',
    ]);
    expect(shape('zh-CN')).toEqual([
      'capture:1/4', 'pin:2/6', 'mark-up:2/4', 'text-recognition:2/5', 'long-capture:1/3', 'recording:2/5',
      'settings-and-shortcuts:1/7',
    ]);
  });

  it.each([
    ['en', true, null],
    [
      'en',
      false,
      'This desktop shows no tray, so the Tovenix icon and its menu mentioned below are not there. Press Alt+5 to open Settings, which lists every shortcut; Quit Tovenix is on its About page.',
    ],
    [
      'zh-CN',
      false,
      '这个桌面没有托盘，下文提到的 Tovenix 图标和菜单都看不到。按 Alt+5 打开设置，里面列出了全部快捷键；“退出 Tovenix”在它的“关于”页里。',
    ],
  ] as const)('in %s with a tray host %s, says the way in above the sections: %s', async (language, tray, note) => {
    act(() => applyLanguage(language));
    const fake = createFakeBridge({
      label: 'user-guide',
      commands: {
        view_ready: () => null,
        tray_host_present: () => tray,
        settings_state: () => settingsState('Alt+5'),
      },
    });
    fake.install();
    shown = render(<UserGuideView />);
    await flush();
    expect(shown.container.querySelector('.guide-note')?.textContent ?? null).toBe(note);
    expect(fake.calls.filter((call) => call.command === 'view_ready')).toHaveLength(1);
  });

  it('shows the Chinese guide, marks a clicked section and returns to the first on "guide-reset"', async () => {
    act(() => applyLanguage('zh-CN'));
    const fake = createFakeBridge({ label: 'user-guide' });
    fake.install();
    shown = render(<UserGuideView />);
    await flush();
    expect(shown.container.querySelector('.guide-header span')!.textContent).toBe('Tovenix 使用说明');
    const rail = [...shown.container.querySelectorAll<HTMLButtonElement>('.guide-rail-item')];
    act(() => rail[5]!.click());
    expect(shown.container.querySelector('.guide-rail-item.on')!.textContent).toBe('录屏');
    act(() => fake.deliver('guide-reset', null));
    expect(shown.container.querySelector('.guide-rail-item.on')!.textContent).toBe('截图');
  });
});
