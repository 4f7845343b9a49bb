import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createAppearanceStore,
  type AppearanceChoice,
  type AppearanceServices,
  type Theme,
} from '../../runtime/appearance';
import { createFakeBridge, removeBridge, settle, type FakeBridge } from '../support/fake-bridge';

class MemoryStorage {
  readonly values = new Map<string, string>();
  writes = 0;
  failWrites = false;
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('quota exceeded');
    this.writes += 1;
    this.values.set(key, value);
  }
}

function storeWith(stored?: string, options: { prefersDark?: () => boolean } = {}) {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.values.set('tovenix.appearance', stored);
  const painted: [Theme, AppearanceChoice][] = [];
  const announced: AppearanceChoice[] = [];
  const services: AppearanceServices = {
    storage,
    prefersDark: options.prefersDark ?? (() => false),
    paint: (theme, choice) => painted.push([theme, choice]),
    announce: (choice) => announced.push(choice),
  };
  const store = createAppearanceStore(services);
  let notified = 0;
  store.subscribe(() => (notified += 1));
  return { store, storage, painted, announced, notified: () => notified };
}

describe('appearance store', () => {
  it('reads the stored choice; an unknown stored text is a saved "system"', () => {
    expect(storeWith('dark').store.choice()).toBe('dark');
    const unknown = storeWith('purple').store;
    expect([unknown.choice(), unknown.saved()]).toEqual(['system', true]);
    const fresh = storeWith().store;
    expect([fresh.choice(), fresh.saved()]).toEqual(['system', false]);
    const unreadable = createAppearanceStore({
      storage: { getItem: () => { throw new Error('denied'); }, setItem: () => undefined },
      prefersDark: () => true,
      paint: () => undefined,
      announce: () => undefined,
    });
    expect([unreadable.choice(), unreadable.saved(), unreadable.theme()]).toEqual(['system', false, 'dark']);
  });

  it('stores and announces "dark" once when set twice', () => {
    const page = storeWith();
    page.store.set('dark');
    page.store.set('dark');
    expect([page.storage.writes, page.announced, page.notified()]).toEqual([1, ['dark'], 1]);
    expect(page.painted.at(-1)).toEqual(['dark', 'dark']);
  });

  it('stores and announces "system" on a fresh page without notifying', () => {
    const page = storeWith();
    page.store.set('system');
    expect([page.storage.writes, page.announced, page.notified(), page.store.saved()]).toEqual([1, ['system'], 0, true]);
  });

  it('throws for an unknown value or a failed write, before anything changes', () => {
    const page = storeWith('light');
    expect(() => page.store.set('blue')).toThrow('unknown appearance: blue');
    page.storage.failWrites = true;
    expect(() => page.store.set('dark')).toThrow('quota exceeded');
    expect([page.store.choice(), page.painted.length, page.announced.length, page.notified()]).toEqual([
      'light',
      0,
      0,
      0,
    ]);
  });

  it('adopts without writing or announcing; the same choice only repaints and stays unsaved', () => {
    const page = storeWith();
    page.store.adopt('system');
    expect([page.store.saved(), page.painted.length, page.notified()]).toEqual([false, 1, 0]);
    page.store.adopt('nonsense');
    page.store.adopt('dark');
    expect([page.store.choice(), page.store.saved(), page.storage.writes, page.announced, page.notified()]).toEqual([
      'dark',
      true,
      0,
      [],
      1,
    ]);
  });

  it('follows the system only on "system" and notifies when the painted theme flips', () => {
    let dark = false;
    const page = storeWith(undefined, { prefersDark: () => dark });
    dark = true;
    page.store.followSystem();
    page.store.followSystem();
    expect([page.store.theme(), page.notified()]).toEqual(['dark', 1]);
    page.store.set('light');
    dark = false;
    page.store.followSystem();
    expect([page.store.theme(), page.notified()]).toEqual(['light', 2]);
  });
});

describe('appearance sync across windows', () => {
  type Appearance = typeof import('../../runtime/appearance');
  const original = Object.getOwnPropertyDescriptor(window, 'localStorage');
  let host: FakeBridge;

  // Each call loads the runtime again, as a new window of the same host would.
  async function openWindow(storage: MemoryStorage | null): Promise<Appearance> {
    Object.defineProperty(window, 'localStorage', {
      configurable: true,
      get: () => {
        if (!storage) throw new Error('no storage here');
        return storage;
      },
    });
    vi.resetModules();
    const page = await import('../../runtime/appearance');
    await page.startAppearanceSync();
    return page;
  }

  beforeEach(() => {
    host = createFakeBridge({ label: 'settings' });
    host.install();
  });

  afterEach(() => {
    removeBridge();
    if (original) Object.defineProperty(window, 'localStorage', original);
    Reflect.deleteProperty(window, 'matchMedia');
  });

  const choices = (...pages: Appearance[]) => pages.map((page) => [page.appearanceChoice(), page.appearanceStore.saved()]);

  it('answers a window that asks, and keeps every window on the last choice', async () => {
    const shared = new MemoryStorage();
    shared.values.set('tovenix.appearance', 'dark');
    const settings = await openWindow(shared);
    const pin = await openWindow(null);
    await settle();
    expect(host.emitted.map((sent) => sent.event)).toEqual(['appearance-asked', 'appearance-changed']);
    expect(choices(settings, pin)).toEqual([['dark', true], ['dark', true]]);

    settings.setAppearance('light');
    await settle();
    expect(choices(settings, pin)).toEqual([['light', true], ['light', true]]);

    // The window that adopts never writes the shared storage.
    pin.setAppearance('dark');
    await settle();
    expect(choices(settings, pin)).toEqual([['dark', true], ['dark', true]]);
    expect([shared.writes, shared.values.get('tovenix.appearance')]).toEqual([1, 'light']);
  });

  it('ignores its own events, invalid choices and payloads that are no objects', async () => {
    const page = await openWindow(new MemoryStorage());
    page.setAppearance('dark');
    host.deliver('appearance-changed', { choice: 'light', from: page.pageId });
    host.deliver('appearance-changed', { choice: 'purple', from: 'other' });
    host.deliver('appearance-changed', 'light');
    expect(page.appearanceChoice()).toBe('dark');
    host.deliver('appearance-changed', { choice: 'light' });
    expect(page.appearanceChoice()).toBe('light');
  });

  it('leaves two windows without a saved choice both asking and both on "system"', async () => {
    const first = await openWindow(new MemoryStorage());
    const second = await openWindow(new MemoryStorage());
    await settle();
    expect(host.emitted.map((sent) => sent.event)).toEqual(['appearance-asked', 'appearance-asked']);
    expect(choices(first, second)).toEqual([['system', false], ['system', false]]);
  });

  it('still asks after a failed subscription, and warns', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    host = createFakeBridge({ refuseListen: ['appearance-changed'] });
    host.install();
    await openWindow(new MemoryStorage());
    expect(warn.mock.calls[0]?.[0]).toBe('[theme] could not watch for appearance changes yet');
    expect(host.log).toEqual(['listen appearance-changed', 'emit appearance-asked']);
  });

  it('repaints a window that follows the system and tells the others', async () => {
    const query = Object.assign(new EventTarget(), { matches: false });
    Object.defineProperty(window, 'matchMedia', { configurable: true, value: () => query });
    await openWindow(new MemoryStorage());
    query.matches = true;
    query.dispatchEvent(new Event('change'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(document.documentElement.getAttribute('data-appearance')).toBe('system');
    expect(host.emitted.at(-1)?.payload).toMatchObject({ choice: 'system' });
  });

  it('works locally outside the host: stores and paints, sends nothing', async () => {
    removeBridge();
    const storage = new MemoryStorage();
    const page = await openWindow(storage);
    page.setAppearance('dark');
    expect(storage.values.get('tovenix.appearance')).toBe('dark');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(host.log).toEqual([]);
  });
});
