import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureView } from '../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../views/capture/generation';
import { createFakeBridge, removeBridge, settle, type FakeBridge } from '../support/fake-bridge';
import { render, type Rendered } from '../support/render';

// A stage of 1000 x 500 CSS pixels at the window's origin, over a picture of the same size.
beforeEach(() => {
  resetGenerationForTests();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    // Every drawing call is accepted and ignored.
    () => new Proxy({}, { get: () => () => undefined }) as unknown as CanvasRenderingContext2D,
  );
  if (typeof globalThis.ImageData === 'undefined') {
    vi.stubGlobal('ImageData', class {});
  }
  vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(1000);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(500);
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 1000, 500));
});

let shown: Rendered | undefined;
afterEach(() => {
  shown?.unmount();
  shown = undefined;
  removeBridge();
  vi.unstubAllGlobals();
});

const flush = (): Promise<void> => act(settle);

async function waitFor(check: () => boolean): Promise<void> {
  for (let round = 0; round < 60 && !check(); round += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  expect(check()).toBe(true);
}

function previewBytes(width: number, height: number): ArrayBuffer {
  const buffer = new ArrayBuffer(8 + width * height * 4);
  new DataView(buffer).setUint32(0, width, true);
  new DataView(buffer).setUint32(4, height, true);
  return buffer;
}

function open(commands: Record<string, (args: Record<string, unknown>) => unknown>): FakeBridge {
  const host = createFakeBridge({
    label: 'capture',
    commands: {
      capture_generation: () => 3,
      capture_caps: () => ({ excludes_overlay: true, continuous_backend: 'wgc', capability: '' }),
      accessibility_trusted: () => true,
      record_front_stage: () => null,
      reveal_overlay: () => null,
      modifier_state: () => ({ shift: false, control: false, alt: false, known: true }),
      loupe_pixels: () => Promise.reject('Nothing is captured yet.'),
      commit_selection: () => null,
      ...commands,
    },
  });
  host.install();
  shown = render(<CaptureView />);
  return host;
}

async function mouse(type: string, x: number, y: number): Promise<void> {
  const stage = shown?.container.querySelector('.stage');
  await act(async () => {
    stage?.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 }));
    await settle();
  });
}

const called = (host: FakeBridge, command: string) => host.calls.filter((call) => call.command === command);

describe('capture stage gestures', () => {
  it('holds a drag made before the preview is painted and commits it, snapped to the whole capture, after painting', async () => {
    let deliverPreview: (bytes: ArrayBuffer) => void = () => undefined;
    const host = open({ preview_rgba: () => new Promise((resolve) => (deliverPreview = resolve)) });
    await flush();
    await mouse('mousedown', 0.6, 0.4);
    await mouse('mousemove', 999.6, 500);
    await mouse('mouseup', 999.6, 500);
    await flush();
    expect(called(host, 'commit_selection')).toHaveLength(0);
    deliverPreview(previewBytes(1000, 500));
    await waitFor(() => called(host, 'commit_selection').length === 1);
    expect(called(host, 'commit_selection')[0]?.args).toEqual({
      x: 0,
      y: 0,
      width: 1000,
      height: 500,
      stageWidth: 1000,
      stageHeight: 500,
    });
    await waitFor(() => shown?.container.querySelector('.toolbar') !== null);
    expect(shown?.container.querySelector('.stage')?.className).toBe('stage done');
    expect(shown?.container.querySelector('.size')?.textContent).toBe('1000 × 500');
  });

  it('snaps to element levels, steps them with Tab and commits the chosen level on a click', async () => {
    const levels = [
      { x: 120, y: 120, width: 40, height: 20 },
      { x: 110, y: 110, width: 100, height: 60 },
    ];
    const host = open({
      preview_rgba: () => previewBytes(1000, 500),
      window_targets: () => [{ x: 100, y: 100, width: 300, height: 200 }],
      element_chain: () => ({ levels, controls: true, elevated: false, reason: 'complete' }),
    });
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    await act(async () => {
      host.deliver('preview-ready', 3);
      await new Promise((resolve) => setTimeout(resolve, 250));
    });
    await waitFor(() => called(host, 'window_targets').length === 1);
    await mouse('mousemove', 130, 125);
    await waitFor(() => shown?.container.querySelector('.level-chip .level') !== null);
    expect(called(host, 'element_chain')[0]?.args).toEqual({ x: 130, y: 125 });
    expect(shown?.container.querySelector('.level-chip .level')?.textContent).toBe('1 / 2');
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }));
    });
    expect(shown?.container.querySelector('.level-chip .level')?.textContent).toBe('2 / 2');
    await mouse('mousedown', 130, 125);
    await mouse('mouseup', 131, 125);
    await waitFor(() => called(host, 'commit_selection').length === 1);
    expect(called(host, 'commit_selection')[0]?.args).toMatchObject(levels[1] ?? {});
  });

  // The host lists the windows after the frozen frame is on the screen; the hand may come first.
  describe('before the window targets are in', () => {
    const windowRect = { x: 100, y: 100, width: 300, height: 200 };
    const openAwaitingTargets = (): { host: FakeBridge; deliverTargets: () => void } => {
      let deliver: (targets: unknown) => void = () => undefined;
      const host = open({
        preview_rgba: () => previewBytes(1000, 500),
        accessibility_trusted: () => false,
        window_targets: () => new Promise((resolve) => (deliver = resolve)),
      });
      return { host, deliverTargets: () => act(() => deliver([windowRect])) };
    };
    const begin = async (host: FakeBridge): Promise<void> => {
      await waitFor(() => called(host, 'reveal_overlay').length === 1);
      await act(async () => {
        host.deliver('capture-began', 4);
        host.deliver('preview-ready', 4);
        await settle();
      });
      await waitFor(() => called(host, 'window_targets').length === 1);
    };

    it.each([
      ['a click', [['mousedown', 150, 150], ['mouseup', 150, 150]]],
      ['a press', [['mousedown', 150, 150]]],
    ] as const)('%s made then selects the window it came on once they are', async (_, steps) => {
      const { host, deliverTargets } = openAwaitingTargets();
      await begin(host);
      for (const [type, x, y] of steps) await mouse(type, x, y);
      deliverTargets();
      if (steps.length === 1) await mouse('mouseup', 151, 150);
      await waitFor(() => called(host, 'commit_selection').length === 1);
      expect(called(host, 'commit_selection')[0]?.args).toMatchObject(windowRect);
    });

    it('a drag keeps its own region', async () => {
      const { host, deliverTargets } = openAwaitingTargets();
      await begin(host);
      await mouse('mousedown', 150, 150);
      await mouse('mousemove', 250, 200);
      deliverTargets();
      await mouse('mouseup', 250, 200);
      await waitFor(() => called(host, 'commit_selection').length === 1);
      expect(called(host, 'commit_selection')[0]?.args).toMatchObject({ x: 150, y: 150, width: 100, height: 50 });
    });

    it('the window under a resting pointer shows as soon as they are', async () => {
      const { host, deliverTargets } = openAwaitingTargets();
      await begin(host);
      await mouse('mousemove', 150, 150);
      expect(shown?.container.querySelector('.size')).toBeNull();
      deliverTargets();
      await waitFor(() => shown?.container.querySelector('.size')?.textContent === '300 × 200');
    });
  });

  it('shows the loupe colour, copies it with C and switches its format with Shift+C', async () => {
    const cells = new Array(660).fill(0);
    const host = open({
      preview_rgba: () => previewBytes(2000, 1000),
      loupe_pixels: () => ({ r: 225, g: 90, b: 74, cells }),
      copy_color: (args) => String(args.text).trim(),
    });
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    await mouse('mousemove', 10.3, 5.2);
    await flush();
    await waitFor(() => shown?.container.querySelector('.loupe p') !== null);
    expect(called(host, 'loupe_pixels')[0]?.args).toEqual({ x: 20, y: 10 });
    const note = () => shown?.container.querySelector('.loupe p')?.textContent;
    expect(note()).toBe('#E15A4AC copy · Shift+C');
    const key = (init: KeyboardEventInit) =>
      act(() => {
        window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
      });
    key({ key: 'c' });
    await waitFor(() => note() === '#E15A4ACopied');
    expect(called(host, 'copy_color')[0]?.args).toEqual({ text: '#E15A4A' });
    key({ key: 'C', shiftKey: true });
    expect(note()).toBe('225, 90, 74C copy · Shift+C');
  });
});
