// The capture view's key-hint chip while a long capture stitches.

import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureView } from '../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../views/capture/generation';
import { createModeStore } from '../../views/capture/modes/store';
import { mockStage, previewBytes, waitFor } from '../support/capture-stage';
import { createFakeBridge, removeBridge, settle, type FakeBridge } from '../support/fake-bridge';
import { render, type Rendered } from '../support/render';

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
      capture_caps: () => ({ excludes_overlay: false, continuous_backend: 'xshm', capability: '' }),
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

describe('the key-hint chip in long capture', () => {
  const arrows = () => [...(shown?.container.querySelectorAll('.hint-chip kbd') ?? [])].map((k) => k.textContent).filter((t) => /[↑↓←→]/.test(t ?? ''));

  it('names the arrow keys of the direction being stitched', async () => {
    const host = open();
    await enterLongMode(host);
    expect(arrows()).toEqual(['↑', '↓']);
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
    expect(arrows()).toEqual(['←', '→']);
  });
});
