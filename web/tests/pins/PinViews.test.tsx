import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../../runtime/i18n';
import { CloseAllView } from '../../views/pins/CloseAllView';
import { EdgeTabView } from '../../views/pins/EdgeTabView';
import { PinView } from '../../views/pins/PinView';
import { TipsView } from '../../views/pins/TipsView';
import { createFakeBridge, removeBridge, settle } from '../support/fake-bridge';
import { render, type Rendered } from '../support/render';

let shown: Rendered | undefined;
afterEach(() => {
  vi.restoreAllMocks();
  shown?.unmount();
  shown = undefined;
  removeBridge();
  act(() => applyLanguage('en'));
});

const flush = (): Promise<void> => act(settle);
const metrics = (scale = 1, extra: Record<string, unknown> = {}) => ({
  width: 300, height: 200, scale, opacity: 1, clickThrough: false, flipX: false, flipY: false, rotate: 0, glow: 12,
  ...extra,
});

describe('PinView', () => {
  it('draws only the glow over the picture its window paints, and applies only the latest wheel reply', async () => {
    const replies: ((value: unknown) => void)[] = [];
    const fake = createFakeBridge({
      label: 'pin-1',
      commands: {
        pin_source: () => ({ kind: 'image', metrics: metrics() }),
        pin_wheel: () => new Promise((resolve) => replies.push(resolve)),
      },
    });
    fake.install();
    shown = render(<PinView />);
    await flush();
    // The page holds no copy of the picture: it neither asks for its bytes nor shows an image.
    expect(fake.calls.map((call) => call.command)).not.toContain('pin_pixels');
    expect(shown.container.querySelector('img')).toBeNull();
    const glow = shown.container.querySelector('.pin-glow') as HTMLElement;
    expect(glow).not.toBeNull();
    expect(glow.style.opacity).toBe('1');
    const root = shown.container.querySelector('.pin-root')!;
    let clock = 1000;
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    act(() => void root.dispatchEvent(new WheelEvent('wheel', { deltaY: -1, cancelable: true })));
    clock += 30;
    act(() => void root.dispatchEvent(new WheelEvent('wheel', { deltaY: -1, cancelable: true })));
    clock += 40;
    act(() => void root.dispatchEvent(new WheelEvent('wheel', { deltaY: 1, cancelable: true })));
    const wheels = fake.calls.filter((call) => call.command === 'pin_wheel');
    expect(wheels.map((call) => call.args.delta)).toEqual([1, -1]);
    // The newer reply lands first; the older one arriving later is dropped.
    replies[1]!(metrics(0.9, { opacity: 0.8 }));
    await flush();
    replies[0]!(metrics(1.25, { opacity: 0.5 }));
    await flush();
    expect(glow.style.opacity).toBe('0.8');
  });

  it('tells the host it is ready two frames after its glow is drawn, so the window lets its input go', async () => {
    const fake = createFakeBridge({
      label: 'pin-3',
      commands: {
        pin_source: () => ({ kind: 'image', metrics: metrics() }),
        pin_painted: () => null,
      },
    });
    fake.install();
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    const nextFrame = (): void => act(() => frames.shift()!(0));
    shown = render(<PinView />);
    await flush();
    const painted = (): number => fake.calls.filter((call) => call.command === 'pin_painted').length;
    expect(shown.container.querySelector('.pin-glow')).not.toBeNull();
    nextFrame();
    expect(painted()).toBe(0);
    nextFrame();
    await flush();
    expect(painted()).toBe(1);
    // Said again once the menu has come and gone: the host then has the page painted afresh, which a
    // page painted without compositing needs to lose the menu from the screen.
    const root = shown.container.querySelector('.pin-root')!;
    act(() => void root.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 10, clientY: 10 })));
    expect(shown.container.querySelector('.pin-menu')).not.toBeNull();
    while (frames.length > 0) nextFrame();
    await flush();
    expect(painted()).toBe(2);
    act(() => void root.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 2 })));
    expect(shown.container.querySelector('.pin-menu')).toBeNull();
    nextFrame();
    expect(painted()).toBe(2);
    nextFrame();
    await flush();
    expect(painted()).toBe(3);
  });

  // The window holds its input back until that call: a page that cannot load its pin must make it too,
  // or the pin would never answer Escape or its menu.
  it('tells the host it is ready when it cannot load its pin', async () => {
    const fake = createFakeBridge({
      label: 'pin-3',
      commands: {
        pin_source: () => Promise.reject('The pin is closed.'),
        pin_painted: () => null,
      },
    });
    fake.install();
    shown = render(<PinView />);
    await flush();
    expect(fake.calls.filter((call) => call.command === 'pin_painted')).toHaveLength(1);
    expect(shown.container.querySelector('.pin-note')?.textContent).toBe('The pin is closed.');
  });

  it('shows a long text from its first line inside the content box, scrolling the rest', async () => {
    // The card measures 1700 pixels of text; the host fits the window to 600 of them.
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('pin') && this.style.height === '' ? 1700 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(320);
    const long = Array.from({ length: 80 }, (_, i) => `line ${i + 1}`).join('\n');
    const fake = createFakeBridge({
      label: 'pin-3',
      commands: {
        pin_source: () => ({ kind: 'text', text: long, metrics: metrics(1, { width: 320, height: 64 }) }),
        fit_pin: () => metrics(1, { width: 320, height: 600 }),
      },
    });
    fake.install();
    shown = render(<PinView />);
    await flush();
    expect(fake.calls.find((call) => call.command === 'fit_pin')?.args).toEqual({ label: 'pin-3', width: 320, height: 1700 });
    const card = shown.container.querySelector('.pin-text .pin') as HTMLElement;
    expect(card.style.height).toBe('600px');
    const scroller = shown.container.querySelector('.pin-card') as HTMLElement;
    expect(scroller.scrollTop).toBe(0);
    expect(scroller.querySelector('.pin-text-body')?.textContent?.startsWith('line 1\n')).toBe(true);
  });

  it('opens the menu with the straighten item disabled and closes the pin from it', async () => {
    const fake = createFakeBridge({
      label: 'pin-2',
      commands: { pin_source: () => ({ kind: 'text', text: 'hello', metrics: metrics() }), fit_pin: () => metrics(),
        close_pin: () => null },
    });
    fake.install();
    shown = render(<PinView />);
    await flush();
    expect(shown.container.querySelector('.pin-text-body')?.textContent).toBe('hello');
    expect(fake.calls.some((call) => call.command === 'fit_pin')).toBe(true);
    const root = shown.container.querySelector('.pin-root')!;
    act(() => void root.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 10, clientY: 10 })));
    const items = [...shown.container.querySelectorAll('.pin-menu button')] as HTMLButtonElement[];
    expect(items.map((item) => item.textContent)).toEqual([
      'Click-through', 'Flip horizontal', 'Flip vertical', 'Rotate left', 'Rotate right', 'Reset turn', 'Close',
    ]);
    expect(items[5]!.disabled).toBe(true);
    act(() => items[6]!.click());
    await flush();
    expect(fake.calls.at(-1)).toEqual({ command: 'close_pin', args: { label: 'pin-2' } });
    expect(shown.container.querySelector('.pin-menu')).toBeNull();
  });
});

describe('companion and close-all views', () => {
  it('fades the tip card in with its own state and writes Ctrl into the fade key', async () => {
    const fake = createFakeBridge({
      label: 'tips-3',
      commands: { companion_state: () => ({ label: 'tips-3', visible: false, conflict: false }) },
    });
    fake.install();
    shown = render(<TipsView />);
    await flush();
    const layer = shown.container.querySelector('.companion')!;
    expect(layer.classList.contains('show')).toBe(false);
    expect(shown.container.textContent).toContain('Ctrl + Scroll');
    act(() => fake.deliver('companion-state', { label: 'tips-4', visible: true, conflict: false }));
    expect(layer.classList.contains('show')).toBe(false);
    act(() => fake.deliver('companion-state', { label: 'tips-3', visible: true, conflict: false }));
    expect(layer.classList.contains('show')).toBe(true);
  });

  it('draws a right edge tab once the host says so and retries after a failed untuck', async () => {
    let fail = true;
    const fake = createFakeBridge({
      label: 'edge-1',
      commands: {
        edge_side: () => false,
        untuck_pin: () => {
          if (fail) throw 'Could not bring the pin back.';
          return null;
        },
      },
    });
    fake.install();
    shown = render(<EdgeTabView />);
    await flush();
    expect(shown.container.querySelector('.pin-edge-frame')?.className).toBe('pin-edge-frame right');
    const button = shown.container.querySelector('button')!;
    act(() => button.click());
    await flush();
    fail = false;
    act(() => button.click());
    await flush();
    expect(fake.calls.filter((call) => call.command === 'untuck_pin')).toHaveLength(2);
  });

  it('shows the count in both languages and follows it', async () => {
    const fake = createFakeBridge({ label: 'close-all', commands: { close_all_count: () => 3 } });
    fake.install();
    shown = render(<CloseAllView />);
    await flush();
    expect(shown.container.querySelector('p')?.textContent).toBe(
      'This closes 3 pins. Only the last one can be restored.',
    );
    act(() => fake.deliver('close-all-count', 4));
    act(() => applyLanguage('zh-CN'));
    expect(shown.container.querySelector('p')?.textContent).toBe('这将关闭 4 张贴图，只有最后一张可以恢复。');
  });
});
