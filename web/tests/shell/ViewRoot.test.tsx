import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ViewRoot } from '../../shell/ViewRoot';
import { useTransparentBackground } from '../../shell/useTransparentBackground';
import { createFakeBridge, removeBridge, settle } from '../support/fake-bridge';
import { render } from '../support/render';

// Marks where the capture error boundary sits, so the test sees which views it wraps.
vi.mock('../../views/capture/CaptureErrorBoundary', () => ({
  CaptureErrorBoundary: ({ children }: { children: ReactNode }) => <div data-boundary="">{children}</div>,
}));

// The capture view does host work when it mounts; here it only has to show which mode it was given.
vi.mock('../../views/capture/CaptureView', () => ({
  CaptureView: ({ editor = false }: { editor?: boolean }) => (
    <section data-view="CaptureView" data-mode={editor ? 'editor' : 'overlay'}>
      {`window "${window.__TOVENIX__?.label ?? ''}"`}
    </section>
  ),
}));

// The hint and notice views ask the host for their text; here they only have to show their window.
vi.mock('../../views/capture/HintView', () => ({
  HintView: () => <section data-view="HintView">{`window "${window.__TOVENIX__?.label ?? ''}"`}</section>,
}));
vi.mock('../../views/capture/NoticeView', () => ({
  NoticeView: () => <section data-view="NoticeView">{`window "${window.__TOVENIX__?.label ?? ''}"`}</section>,
}));

// The pin views load their pin or companion state from the host; here they only show their window.
const named = vi.hoisted(
  () => (view: string) => () => <section data-view={view}>{`window "${window.__TOVENIX__?.label ?? ''}"`}</section>,
);
vi.mock('../../views/pins/PinView', () => ({ PinView: named('PinView') }));
vi.mock('../../views/pins/TipsView', () => ({ TipsView: named('TipsView') }));
vi.mock('../../views/pins/HandleView', () => ({ HandleView: named('HandleView') }));
vi.mock('../../views/pins/EdgeTabView', () => ({ EdgeTabView: named('EdgeTabView') }));
vi.mock('../../views/pins/CloseAllView', () => ({ CloseAllView: named('CloseAllView') }));
vi.mock('../../views/settings/SettingsView', () => ({ SettingsView: named('SettingsView') }));
// The document, tour and guide views ask the host for their content; here they only show their window.
vi.mock('../../views/docs/DocView', () => ({
  DocView: () => <section data-view="DocView">{`window "${window.__TOVENIX__?.label ?? ''}"`}</section>,
}));
vi.mock('../../views/docs/TourView', () => ({
  TourView: () => <section data-view="TourView">{`window "${window.__TOVENIX__?.label ?? ''}"`}</section>,
}));
vi.mock('../../views/docs/UserGuideView', () => ({
  UserGuideView: () => <section data-view="UserGuideView">{`window "${window.__TOVENIX__?.label ?? ''}"`}</section>,
}));

afterEach(removeBridge);

function showWindow(label: string) {
  const host = createFakeBridge({ label, commands: { get_language: () => ({ language: 'en' }) } });
  host.install();
  return { host, view: render(<ViewRoot />) };
}

describe('ViewRoot', () => {
  it.each([
    ['capture', 'CaptureView', 'overlay', true],
    ['long-edit', 'CaptureView', 'editor', false],
    ['notice', 'NoticeView', undefined, false],
    ['hint', 'HintView', undefined, false],
    ['close-all', 'CloseAllView', undefined, false],
    ['settings', 'SettingsView', undefined, false],
    ['doc', 'DocView', undefined, false],
    ['user-guide', 'UserGuideView', undefined, false],
    ['onboarding', 'TourView', undefined, false],
    ['handle-3', 'HandleView', undefined, false],
    ['edge-', 'EdgeTabView', undefined, false],
    ['tips-12', 'TipsView', undefined, false],
    ['pin-7', 'PinView', undefined, false],
  ])('shows %s as %s', (label, view, mode, inBoundary) => {
    const { view: page } = showWindow(label);
    const shown = page.container.querySelectorAll('[data-view]');
    expect([...shown].map((element) => element.getAttribute('data-view'))).toEqual([view]);
    expect(shown[0]?.getAttribute('data-mode') ?? undefined).toBe(mode);
    expect(shown[0]?.textContent).toContain(`"${label}"`);
    expect(page.container.querySelector('[data-boundary] [data-view]') !== null).toBe(inBoundary);
    page.unmount();
  });

  it.each(['pin', 'Capture', 'capture ', 'x-pin-1', 'PIN-1', ''])('leaves %j empty', (label) => {
    const { view } = showWindow(label);
    expect(view.container.innerHTML).toBe('');
    view.unmount();
  });

  it('starts the language and appearance syncs inside the host', async () => {
    // The sync is page state, so this page loads the root afresh.
    vi.resetModules();
    const fresh = await import('../../shell/ViewRoot');
    const host = createFakeBridge({ label: 'settings', commands: { get_language: () => ({ language: 'zh-CN' }) } });
    host.install();
    const view = render(<fresh.ViewRoot />);
    await settle();
    expect(host.log.filter((entry) => entry.includes('language'))).toEqual([
      'listen language-changed',
      'invoke get_language',
    ]);
    expect(host.log).toContain('listen appearance-changed');
    expect(document.documentElement.getAttribute('data-lang')).toBe('zh-CN');
    view.unmount();
  });

  it('shows the browser preview outside the host', () => {
    const view = render(<ViewRoot />);
    const shell = view.container.querySelector('main.shell');
    expect(shell?.querySelector('p.mark')?.textContent).toBe('Tovenix');
    expect(shell?.querySelector('h1')?.textContent).toBe('Tray app');
    expect(view.container.querySelector('[data-view]')).toBeNull();
    view.unmount();
  });
});

describe('useTransparentBackground', () => {
  it('clears inline backgrounds while mounted and puts back exactly what was there', () => {
    const html = document.documentElement;
    document.body.style.background = 'red';
    html.style.removeProperty('background');
    const Floating = () => {
      useTransparentBackground();
      return null;
    };
    const view = render(<Floating />);
    expect([html.style.background, document.body.style.background]).toEqual(['transparent', 'transparent']);
    view.unmount();
    expect([html.style.background, document.body.style.background]).toEqual(['', 'red']);
    document.body.style.removeProperty('background');
  });
});
