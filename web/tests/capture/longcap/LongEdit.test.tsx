import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureView } from '../../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../../views/capture/generation';
import { clampZoom, fitZoom, wheelZoom, zoomFromPercent } from '../../../views/capture/longcap/longEditZoom';
import { mockStage, previewBytes, waitFor } from '../../support/capture-stage';
import { createFakeBridge, removeBridge } from '../../support/fake-bridge';
import { render, type Rendered } from '../../support/render';

describe('long-edit zoom', () => {
  it('fits, clamps, reads typed percentages and steps with the wheel', () => {
    expect(fitZoom(800, 600, 400, 3000)).toBeCloseTo(0.2);
    expect(fitZoom(800, 600, 100, 100)).toBe(1);
    expect(fitZoom(0, 600, 100, 100)).toBe(1);
    expect(zoomFromPercent('')).toBeNull();
    expect(zoomFromPercent('5')).toBe(0.12);
    expect(zoomFromPercent('1000')).toBe(4);
    expect(zoomFromPercent('150')).toBe(1.5);
    expect(wheelZoom(1, -3)).toBeCloseTo(1.1);
    expect(wheelZoom(1, 3)).toBeCloseTo(1 / 1.1);
    expect(wheelZoom(3.9, -1)).toBe(4);
    expect(clampZoom(0.01)).toBe(0.12);
  });
});

let shown: Rendered | undefined;
beforeEach(() => {
  resetGenerationForTests();
  mockStage();
});
afterEach(() => {
  shown?.unmount();
  shown = undefined;
  removeBridge();
  vi.unstubAllGlobals();
});

describe('long-edit window', () => {
  it('frames the stitched picture with its toolbar, zoom bar and real size', async () => {
    vi.stubGlobal('devicePixelRatio', 2);
    const host = createFakeBridge({
      label: 'long-edit',
      commands: {
        capture_generation: () => 3,
        capture_caps: () => ({ excludes_overlay: false, continuous_backend: 'xshm', capability: '' }),
        preview_rgba: () => previewBytes(120, 900),
        accessibility_trusted: () => true,
        record_front_stage: () => null,
        close_long_edit: () => null,
      },
    });
    host.install();
    shown = render(<CaptureView editor />);
    const page = shown.container;
    await waitFor(() => page.querySelector('.long-edit-size')?.textContent === '120 × 900');
    expect(page.querySelector('.long-edit-chrome .toolbar')).not.toBeNull();
    // The picture fills the editor's stage, yet nothing docks there: no collapse button, no bubble, and
    // the key hints hang just below the chrome bar.
    expect(page.querySelector('.collapse-tool')).toBeNull();
    expect(page.querySelector('.capture-bubble')).toBeNull();
    const hints = page.querySelector<HTMLElement>('.long-edit-chrome .hint-chip');
    expect(hints).not.toBeNull();
    expect(hints?.style.top).toBe('44px');
    // Dialogs over the whole window have a layer of their own, outside the zoomed picture.
    expect(page.querySelector('.long-edit > .stage.long-edit-layer')).not.toBeNull();
    const stage = page.querySelector<HTMLElement>('.long-edit-scale .stage.long-edit-stage');
    expect(stage?.style.width).toBe('60px');

    const percent = page.querySelector<HTMLInputElement>('.long-edit-zoom input[type="number"]');
    const fit = page.querySelector<HTMLButtonElement>('.long-edit-zoom button');
    expect(fit?.className).toBe('on');
    const type = (value: string) =>
      act(() => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
        setter?.call(percent, value);
        percent?.dispatchEvent(new Event('input', { bubbles: true }));
      });
    type('5');
    expect(percent?.value).toBe('12');
    expect(fit?.className).toBe('');
    type('');
    expect(percent?.value).toBe('12');
    type('1000');
    expect(percent?.value).toBe('400');
    expect(page.querySelector<HTMLElement>('.long-edit-frame')?.style.height).toBe('1800px');
    act(() => fit?.click());
    expect(fit?.className).toBe('on');
    expect(percent?.value).toBe('100');
  });
});
