import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureView } from '../../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../../views/capture/generation';
import { createModeStore } from '../../../views/capture/modes/store';
import { mockStage, previewBytes, waitFor } from '../../support/capture-stage';
import { createFakeBridge, removeBridge, settle, type FakeBridge } from '../../support/fake-bridge';
import { render, type Rendered } from '../../support/render';

beforeEach(() => {
  resetGenerationForTests();
  mockStage();
});

let shown: Rendered | undefined;
afterEach(() => {
  shown?.unmount();
  shown = undefined;
  removeBridge();
  vi.unstubAllGlobals();
});

function open(): FakeBridge {
  const host = createFakeBridge({
    label: 'capture',
    commands: {
      capture_generation: () => 5,
      capture_caps: () => ({ excludes_overlay: false, continuous_backend: 'dxgi', capability: '' }),
      preview_rgba: () => previewBytes(1000, 500),
      accessibility_trusted: () => true,
      record_front_stage: () => null,
      reveal_overlay: () => null,
      loupe_pixels: () => Promise.reject('Nothing is captured yet.'),
      commit_selection: () => null,
      // The marks are sent before every copy, pin and save.
      replace_rectangles: () => null,
      copy_current: () => null,
      cancel_capture: () => null,
      start_long_stitch: () => null,
      stop_long_stitch: () => null,
      set_long_scroll: () => null,
      set_long_auto: () => null,
      nudge_long_page: () => null,
    },
  });
  host.install();
  shown = render(<CaptureView modes={createModeStore()} />);
  return host;
}

const calls = (host: FakeBridge, command: string) => host.calls.filter((call) => call.command === command);
const button = (label: string) =>
  shown?.container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`) ?? null;
const key = (name: string) =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
  });

async function commitRegion(): Promise<void> {
  const stage = shown?.container.querySelector('.stage');
  for (const [type, x, y] of [
    ['mousedown', 100, 100],
    ['mousemove', 300, 200],
    ['mouseup', 300, 200],
  ] as const) {
    await act(async () => {
      stage?.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
      await settle();
    });
  }
}

/** Commits a region and presses the main toolbar's long-capture button; resolves once stitching starts. */
async function enterLongMode(host: FakeBridge): Promise<void> {
  await waitFor(() => calls(host, 'reveal_overlay').length === 1);
  await commitRegion();
  await waitFor(() => button('Long screenshot') !== null);
  await act(async () => {
    button('Long screenshot')?.click();
    await settle();
  });
  await waitFor(() => calls(host, 'start_long_stitch').length === 1);
}

describe('long capture controls', () => {
  it('start the stitch over the selection, follow its progress and copy once something is stitched', async () => {
    const host = open();
    await enterLongMode(host);
    expect(calls(host, 'start_long_stitch')[0]?.args).toEqual({
      vertical: true,
      hole: { x: 100, y: 100, width: 200, height: 100 },
      grab: { x: 100, y: 100, width: 200, height: 100 },
      mask: [],
      crossSkip: 0,
    });
    expect(shown?.container.querySelector('.stage')?.className).toBe('stage done long-live');
    const scroll = calls(host, 'set_long_scroll').at(-1)?.args as { on: boolean; hole: unknown };
    expect(scroll).toMatchObject({ on: true, hole: { x: 100, y: 100, width: 200, height: 100 } });

    // Nothing is stitched yet: copy is off and Enter copies nothing.
    expect(button('Copy')?.disabled).toBe(true);
    key('Enter');
    await act(settle);
    expect(calls(host, 'copy_current')).toHaveLength(0);

    await act(async () => {
      host.deliver('long-progress', {
        width: 200,
        height: 900,
        has: true,
        notice: 'Scroll slower so each frame can line up.',
        png: 'iVBORw0KGgo=',
        viewX: 0,
        viewY: 800,
        viewW: 200,
        viewH: 100,
      });
      await settle();
    });
    expect(button('Copy')?.disabled).toBe(false);
    expect(button('Direction')?.disabled).toBe(true);
    expect(shown?.container.querySelector('.long-note')?.textContent).toBe('Scroll slower so each frame can line up.');
    expect(shown?.container.querySelector('.long-preview-shot')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(shown?.container.querySelector('.stage .size')?.textContent).toBe('200 × 900');

    key('ArrowDown');
    await waitFor(() => calls(host, 'nudge_long_page').length === 1);
    expect(calls(host, 'nudge_long_page')[0]?.args).toEqual({ vertical: true, key: 'ArrowDown' });

    key('Enter');
    await waitFor(() => calls(host, 'copy_current').length === 1);
  });

  it('stops automatic scrolling first with Escape, and restarts the stitch when the direction changes', async () => {
    const host = open();
    await enterLongMode(host);
    await act(async () => {
      button('Auto scroll')?.click();
      await settle();
    });
    expect(calls(host, 'set_long_auto').at(-1)?.args).toEqual({ on: true });
    key('Escape');
    await waitFor(() => calls(host, 'set_long_auto').length === 2);
    expect(calls(host, 'set_long_auto').at(-1)?.args).toEqual({ on: false });
    expect(calls(host, 'cancel_capture')).toHaveLength(0);

    await act(async () => {
      button('Direction')?.click();
      await settle();
    });
    await act(async () => {
      [...(shown?.container.querySelectorAll('.combo-menu button') ?? [])]
        .find((b) => b.textContent === 'Horizontal')
        ?.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      await settle();
    });
    await waitFor(() => calls(host, 'start_long_stitch').length === 2);
    expect((calls(host, 'start_long_stitch')[1]?.args as { vertical: boolean } | undefined)?.vertical).toBe(false);
  });
});
