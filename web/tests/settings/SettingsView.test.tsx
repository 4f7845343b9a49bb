import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage } from '../../runtime/i18n';
import { SettingsView } from '../../views/settings/SettingsView';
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

function state(over: Record<string, unknown> = {}) {
  return {
    version: '0.3.0', launchAtLogin: false, copyAs: 'png',
    copyAsChoices: [{ id: 'png', label: 'PNG' }, { id: 'jpeg', label: 'JPEG' }, { id: 'webp', label: 'WebP' }],
    textLayout: 'auto', textLayoutChoices: [{ id: 'auto', label: 'Auto' }], punctuation: 'halfWidth',
    punctuationChoices: [{ id: 'halfWidth', label: 'Half-width' }],
    shortcuts: [{ id: 'capture', label: 'Capture', keys: 'Alt+1' }, { id: 'openSettings', label: 'Open Settings', keys: null }],
    autoCheckUpdates: false, updateConfigured: false, updateStatus: { kind: 'notConfigured', version: null }, ...over,
  };
}

async function show(commands: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const fake = createFakeBridge({
    label: 'settings',
    commands: { settings_state: () => state(), update_panel_state: () => null, get_language: () => ({ language: 'en' }), ...commands },
  });
  fake.install();
  shown = render(<SettingsView />);
  await flush();
  return fake;
}
const q = <T extends Element>(selector: string): T | null => shown?.container.querySelector<T>(selector) ?? null;
const click = async (element: Element | null): Promise<void> => {
  act(() => (element as HTMLElement).click());
  await flush();
};
const key = async (code: string, mods: KeyboardEventInit = {}): Promise<void> => {
  act(() => { window.dispatchEvent(new KeyboardEvent('keydown', { code, key: code === 'Escape' ? 'Escape' : code, bubbles: true, ...mods })); });
  await flush();
};

describe('SettingsView', () => {
  // The host shows the window once the settings are on the page, not the empty frame before.
  it('tells the host it is ready once the settings are on the page, or could not be read', async () => {
    let answer: (value: unknown) => void = () => undefined;
    const fake = await show({ settings_state: () => new Promise((resolve) => (answer = resolve)), view_ready: () => null });
    expect(fake.calls.some((c) => c.command === 'view_ready')).toBe(false);
    act(() => answer(state()));
    await flush();
    expect(q<HTMLSelectElement>('select[aria-label="Screenshot copy format"]')?.disabled).toBe(false);
    expect(fake.calls.filter((c) => c.command === 'view_ready')).toHaveLength(1);

    shown?.unmount();
    const failed = await show({ settings_state: () => Promise.reject('gone'), view_ready: () => null });
    expect(failed.calls.filter((c) => c.command === 'view_ready')).toHaveLength(1);
  });

  // Quit within reach where no tray menu is shown.
  it('quits from the About page', async () => {
    const fake = await show({ quit_app: () => null });
    await click([...shown!.container.querySelectorAll('.settings-category')].find((b) => b.textContent === 'About')!);
    await click(q('.about-quit'));
    expect(q('.about-quit')?.textContent).toBe('Quit Tovenix');
    expect(fake.calls.filter((c) => c.command === 'quit_app')).toHaveLength(1);
  });

  it('changes the copy format through the host and shows its answer', async () => {
    const fake = await show({ set_copy_as: (args) => state({ copyAs: args.id }) });
    const select = q<HTMLSelectElement>('select[aria-label="Screenshot copy format"]');
    expect(select?.value).toBe('png');
    act(() => {
      select!.value = 'webp';
      select!.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(fake.calls.find((c) => c.command === 'set_copy_as')?.args).toEqual({ id: 'webp' });
    expect(q<HTMLSelectElement>('select[aria-label="Screenshot copy format"]')?.value).toBe('webp');
    expect(q('.settings-note')?.textContent).toBe('The update service is not configured yet.');
  });

  it('shows a setter failure under its row', async () => {
    await show({ set_copy_as: () => { throw 'settings.conf could not be written'; } });
    const select = q<HTMLSelectElement>('select[aria-label="Screenshot copy format"]');
    act(() => { select!.value = 'jpeg'; select!.dispatchEvent(new Event('change', { bubbles: true })); });
    await flush();
    expect(q('.settings-error')?.textContent).toBe('The screenshot copy format was not saved. settings.conf could not be written');
  });

  it('records a combination: the hold is released before the new binding is sent', async () => {
    const fake = await show({
      set_shortcut_capture: () => null,
      set_shortcut: (args) => state({ shortcuts: [{ id: 'capture', label: 'Capture', keys: args.combination }] }),
    });
    await click(shown!.container.querySelector('.settings-category:nth-child(2)'));
    await click(q('button[aria-label="Capture shortcut"]'));
    expect(q('.settings-capsule.recording')?.textContent).toBe('Press a key…');
    await key('ShiftLeft', { shiftKey: true });
    await key('KeyA');
    expect(q('.settings-capsule.recording')).not.toBeNull();
    await key('KeyA', { ctrlKey: true });
    const sent = fake.calls.filter((c) => c.command.startsWith('set_shortcut')).map((c) => [c.command, c.args]);
    expect(sent).toEqual([
      ['set_shortcut_capture', { active: true }],
      ['set_shortcut_capture', { active: false }],
      ['set_shortcut', { action: 'capture', combination: 'Ctrl+A' }],
    ]);
    expect(q('button[aria-label="Capture shortcut"]')?.textContent).toBe('Ctrl+A');
  });

  it('ends a recording on Escape or a page change without sending a binding', async () => {
    const fake = await show({ set_shortcut_capture: () => null });
    await click(shown!.container.querySelector('.settings-category:nth-child(2)'));
    await click(q('button[aria-label="Capture shortcut"]'));
    await key('Escape');
    await click(q('button[aria-label="Capture shortcut"]'));
    await click(shown!.container.querySelector('.settings-category:nth-child(3)'));
    expect(fake.calls.filter((c) => c.command === 'set_shortcut_capture').map((c) => c.args.active)).toEqual([true, false, true, false]);
    expect(fake.calls.some((c) => c.command === 'set_shortcut')).toBe(false);
  });

  it('shows the update panel the host announces and sends the choice back', async () => {
    const fake = await show({ confirm_update_download: () => ({ kind: 'downloading', version: '0.4.0', percent: 0 }) });
    act(() => fake.deliver('update-panel', { kind: 'download', version: '0.4.0' }));
    await flush();
    expect(q('.update-panel h2')?.textContent).toBe('Version 0.4.0 is available');
    await click(q('.update-panel .primary'));
    expect(q('.update-panel p')?.textContent).toBe('Downloading… 0%');
    act(() => fake.deliver('update-panel', { kind: 'failed', reason: 'The download failed. Try again.' }));
    await flush();
    expect(q('.update-error')?.textContent).toBe('The download failed. Try again.');
  });

  it('offers no retry where the update cannot be installed, and says why in the page language', async () => {
    act(() => applyLanguage('zh-CN'));
    const fake = await show({ dismiss_update_panel: () => null, confirm_update_download: () => null });
    act(() => fake.deliver('update-panel', {
      kind: 'failed',
      reason: 'Tovenix cannot update itself: its install folder is not writable. Update it the way it was installed.',
    }));
    await flush();
    expect(q('.update-error')?.textContent).toBe('Tovenix 不能自行更新：它的安装文件夹不可写入。请按安装它的方式更新。');
    const buttons = [...(shown?.container.querySelectorAll('.update-panel button') ?? [])].map((b) => b.textContent);
    expect(buttons).toEqual(['好']);
    await click(q('.update-panel .primary'));
    expect(fake.calls.at(-1)?.command).toBe('dismiss_update_panel');
    expect(fake.calls.some((c) => c.command === 'confirm_update_download')).toBe(false);

    // A download that failed on the way may work the next time: that panel still offers it.
    act(() => fake.deliver('update-panel', { kind: 'failed', reason: 'The download failed. Try again.' }));
    await flush();
    expect([...(shown?.container.querySelectorAll('.update-panel button') ?? [])].map((b) => b.textContent)).toEqual(['稍后', '重试']);
  });

  it('shows each update status the host announces while it is open', async () => {
    const fake = await show({ settings_state: () => state({ updateConfigured: true, updateStatus: { kind: 'idle', version: null } }) });
    act(() => fake.deliver('update-status', { kind: 'available', version: '0.4.0' }));
    await flush();
    expect(q('.settings-update')?.textContent).toContain('0.4.0');
    expect(q('.settings-update .settings-action')).not.toBeNull();
  });

  it('closes an open dialog on Escape and the window only when none is open', async () => {
    const fake = await show({ dismiss_update_panel: () => null, cancel_update_download: () => null, dismiss_settings: () => null });
    await click(q('.settings-restore-all'));
    expect(q('[role="dialog"]')).not.toBeNull();
    await key('Escape');
    expect(q('[role="dialog"]')).toBeNull();
    for (const [panel, command] of [
      [{ kind: 'install', version: '0.4.0' }, 'dismiss_update_panel'],
      [{ kind: 'downloading', version: '0.4.0', percent: 40 }, 'cancel_update_download'],
    ] as const) {
      act(() => fake.deliver('update-panel', panel));
      await flush();
      await key('Escape');
      expect(fake.calls.at(-1)?.command).toBe(command);
      act(() => fake.deliver('update-panel', null));
      await flush();
    }
    expect(fake.calls.some((c) => c.command === 'dismiss_settings')).toBe(false);
    await key('Escape');
    expect(fake.calls.at(-1)?.command).toBe('dismiss_settings');
  });

  it('shows automatic checks as unavailable in a build without the update service', async () => {
    const fake = await show({ settings_state: () => state({ autoCheckUpdates: true, updateConfigured: false }) });
    const toggle = q<HTMLInputElement>('input[aria-label="Automatically Check for Updates"]');
    expect(toggle?.disabled).toBe(true);
    expect(toggle?.checked).toBe(false);
    await click(toggle);
    expect(fake.calls.some((c) => c.command === 'set_auto_check_updates')).toBe(false);
  });
});
