import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureView } from '../../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../../views/capture/generation';
import { createModeStore } from '../../../views/capture/modes/store';
import { mockStage, previewBytes, waitFor } from '../../support/capture-stage';
import { createFakeBridge, removeBridge, settle, type FakeBridge, type FakeBridgeOptions } from '../../support/fake-bridge';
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

function open(more: FakeBridgeOptions['commands'] = {}): FakeBridge {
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
      ...more,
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

async function commitRegion(from = { x: 100, y: 100 }, to = { x: 300, y: 200 }): Promise<void> {
  const stage = shown?.container.querySelector('.stage');
  for (const [type, x, y] of [
    ['mousedown', from.x, from.y],
    ['mousemove', to.x, to.y],
    ['mouseup', to.x, to.y],
  ] as const) {
    await act(async () => {
      stage?.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
      await settle();
    });
  }
}

/** Commits a region and presses the main toolbar's long-capture button; resolves once stitching starts. */
async function enterLongMode(host: FakeBridge, committed = false): Promise<void> {
  if (!committed) {
    await waitFor(() => calls(host, 'reveal_overlay').length === 1);
    await commitRegion();
  }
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

    // The stitched picture is copied at once: no round of the marks and no wait for the pointer's
    // presses (neither changes it).
    const marksSent = calls(host, 'replace_rectangles').length;
    const pressesAsked = calls(host, 'primary_button_changes').length;
    key('Enter');
    await waitFor(() => calls(host, 'copy_current').length === 1);
    expect(calls(host, 'replace_rectangles')).toHaveLength(marksSent);
    expect(calls(host, 'primary_button_changes')).toHaveLength(pressesAsked);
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

const progress = (notice: string | null = null) => ({
  width: 200,
  height: 900,
  has: true,
  notice,
  png: 'iVBORw0KGgo=',
  viewX: 0,
  viewY: 800,
  viewW: 200,
  viewH: 100,
});

const recognition = {
  ocr_languages: () => ({ available: ['en-US', 'zh-Hans'], missing: ['ja-JP', 'ko-KR'], error: '' }),
  recognize_text: () => [{ text: 'Hello', confidence: 1, x: 0.1, y: 0.1, width: 0.5, height: 0.2 }],
  process_ocr_text: (args: Record<string, unknown>) => args.text,
};

describe('copying a long capture', () => {
  it('says it is copying from Enter until the host has copied, and stops saying so when the copy fails', async () => {
    const answers: { resolve: () => void; reject: (text: string) => void }[] = [];
    const host = open({
      copy_current: () =>
        new Promise<null>((resolve, reject) => answers.push({ resolve: () => resolve(null), reject })),
    });
    await enterLongMode(host);
    await act(async () => {
      host.deliver('long-progress', progress('Scroll slower so each frame can line up.'));
      await settle();
    });
    const note = () => shown?.container.querySelector('.long-note')?.textContent ?? null;

    key('Enter');
    await waitFor(() => answers.length === 1);
    expect(note()).toBe('Copying…');
    await act(async () => {
      answers[0]?.reject('The clipboard is busy right now, try copying again.');
      await settle();
    });
    expect(note()).toBe('Scroll slower so each frame can line up.');
    expect(shown?.container.textContent).toContain('The clipboard is busy right now, try copying again.');

    key('Enter');
    await waitFor(() => answers.length === 2);
    expect(note()).toBe('Copying…');
    await act(async () => {
      answers[1]?.resolve();
      await settle();
    });
    await waitFor(() => calls(host, 'cancel_capture').length === 1);
  });
});

describe('an action that takes the stitched picture and leaves the capture open', () => {
  it('stitches on once the text panel closes, the scroll hole reported again after the host resumed', async () => {
    const host = open({ ...recognition, cancel_text_recognition: () => null, resume_long_stitch: () => true });
    await enterLongMode(host);
    await act(async () => {
      host.deliver('long-progress', progress());
      await settle();
    });
    await act(async () => {
      shown?.container.querySelector<HTMLButtonElement>('.long-toolbar button[aria-label="Recognize text"]')?.click();
      await settle();
    });
    await waitFor(() => shown?.container.querySelector('.ocr-panel') !== null);
    expect(calls(host, 'resume_long_stitch')).toHaveLength(0);
    await act(async () => {
      shown?.container.querySelector<HTMLButtonElement>('.ocr-panel .ocr-close')?.click();
      await settle();
    });
    await waitFor(() => calls(host, 'resume_long_stitch').length === 1);
    const order = host.calls.map((call) => call.command).filter((c) => c === 'resume_long_stitch' || c === 'set_long_scroll');
    expect(order.slice(-2)).toEqual(['resume_long_stitch', 'set_long_scroll']);
    expect(calls(host, 'set_long_scroll').at(-1)?.args).toMatchObject({ on: true });
    expect(shown?.container.querySelector('.hint-chip')?.textContent).toContain('stitch');
  });

  it('asks to stitch on after a cancelled save, and says stitching stopped when the host cannot', async () => {
    let going = true;
    const host = open({ save_png: () => false, resume_long_stitch: () => going });
    await enterLongMode(host);
    await act(async () => {
      host.deliver('long-progress', progress());
      await settle();
    });
    const scrolls = calls(host, 'set_long_scroll').length;
    const save = async (): Promise<void> => {
      await act(async () => {
        shown?.container.querySelector<HTMLButtonElement>('.long-toolbar button[aria-label="Save"]')?.click();
        await settle();
      });
    };
    await save();
    await waitFor(() => calls(host, 'resume_long_stitch').length === 1);
    // Taking the picture closed the scroll hole on the host: the page reports it again.
    await waitFor(() => calls(host, 'set_long_scroll').length > scrolls);
    expect(calls(host, 'set_long_scroll').at(-1)?.args).toMatchObject({ on: true });
    expect(calls(host, 'cancel_capture')).toHaveLength(0);
    const hint = () => shown?.container.querySelector('.hint-chip:not(.long-note)')?.textContent ?? '';
    expect(hint()).toContain('stitch');

    // At the size limit the picture cannot grow: the hint says so, and the arrows no longer scroll.
    going = false;
    await save();
    await waitFor(() => calls(host, 'resume_long_stitch').length === 2);
    await waitFor(() => hint().includes('Stitching stopped'));
    expect(hint()).not.toContain('Scroll');
    key('ArrowDown');
    await act(settle);
    expect(calls(host, 'nudge_long_page')).toHaveLength(0);
    expect(button('Auto scroll')?.disabled).toBe(true);
  });
});

describe('the size badge of a long capture', () => {
  it('sits clear of the toolbar and the key hints below the selection', async () => {
    const host = open();
    await enterLongMode(host);
    await act(async () => {
      host.deliver('long-progress', progress());
      await settle();
    });
    const box = (element: HTMLElement | null | undefined, width: number, height: number) => ({
      x: parseFloat(element?.style.left ?? 'NaN'),
      y: parseFloat(element?.style.top ?? 'NaN'),
      width,
      height,
    });
    const badgeElement = shown?.container.querySelector<HTMLElement>('.stage .size');
    const badge = box(badgeElement, parseFloat(badgeElement?.style.width ?? '0'), 22);
    // The long toolbar's row is 440 x 38 and the key-hint row 560 x 28.
    const rows = [
      box(shown?.container.querySelector<HTMLElement>('.long-toolbar'), 440, 38),
      box(shown?.container.querySelector<HTMLElement>('.hint-chip'), 560, 28),
    ];
    expect(Number.isNaN(badge.x)).toBe(false);
    for (const row of rows) {
      const meets =
        badge.x < row.x + row.width && row.x < badge.x + badge.width && badge.y < row.y + row.height && row.y < badge.y + badge.height;
      expect(meets).toBe(false);
    }
  });
});

describe('the size badge beside a tall live preview', () => {
  it('sits clear of the preview, its frame included, once the picture is far taller than the selection', async () => {
    const host = open();
    await waitFor(() => calls(host, 'reveal_overlay').length === 1);
    await commitRegion({ x: 100, y: 100 }, { x: 400, y: 460 });
    await enterLongMode(host, true);
    await act(async () => {
      host.deliver('long-progress', { ...progress(), width: 300, height: 1845, viewY: 1485, viewW: 300, viewH: 360 });
      await settle();
    });
    const placed = (selector: string) => {
      const element = shown?.container.querySelector<HTMLElement>(selector);
      const at = (name: 'left' | 'top' | 'width' | 'height') => parseFloat(element?.style[name] ?? 'NaN');
      return { x: at('left'), y: at('top'), width: at('width'), height: at('height') };
    };
    const badge = placed('.stage .size');
    const preview = placed('.long-preview');
    // The preview is drawn with a 3 px frame outside its box.
    const framed = { x: preview.x - 3, y: preview.y - 3, width: preview.width + 6, height: preview.height + 6 };
    expect(Number.isNaN(badge.x) || Number.isNaN(framed.x)).toBe(false);
    expect(preview.height).toBeGreaterThan(360);
    const meets = badge.x < framed.x + framed.width && framed.x < badge.x + badge.width && badge.y < framed.y + framed.height && framed.y < badge.y + badge.height;
    expect(meets).toBe(false);
  });
});

describe('long capture beside text recognition', () => {
  it('closes an open recognition, its quick layer included, when long capture starts', async () => {
    window.localStorage.setItem('tovenix.ocrMode', 'quick');
    const host = open(recognition);
    await waitFor(() => calls(host, 'reveal_overlay').length === 1);
    await commitRegion();
    await waitFor(() => button('Recognize text') !== null);
    await act(async () => {
      button('Recognize text')?.click();
      await settle();
    });
    await waitFor(() => shown?.container.querySelector('.ocr-layer') !== null);
    await enterLongMode(host, true);
    expect(shown?.container.querySelector('.ocr-layer')).toBeNull();
    expect(shown?.container.querySelector('.ocr-chip')).toBeNull();
  });

  it('recognises the stitched picture in the precise panel and keeps input away from the page beneath meanwhile', async () => {
    window.localStorage.setItem('tovenix.ocrMode', 'quick');
    const host = open(recognition);
    await enterLongMode(host);
    await act(async () => {
      host.deliver('long-progress', progress());
      await settle();
    });
    expect(calls(host, 'set_long_scroll').at(-1)?.args).toMatchObject({ on: true });
    await act(async () => {
      shown?.container.querySelector<HTMLButtonElement>('.long-toolbar button[aria-label="Recognize text"]')?.click();
      await settle();
    });
    await waitFor(() => calls(host, 'recognize_text').length === 1);
    await waitFor(() => shown?.container.querySelector('.ocr-panel') !== null);
    expect(shown?.container.querySelector('.ocr-layer')).toBeNull();
    expect(calls(host, 'set_long_scroll').at(-1)?.args).toMatchObject({ on: false });
  });

  it('shows the notice in a row of its own, not over the key-hint chip', async () => {
    const host = open();
    await enterLongMode(host);
    await act(async () => {
      host.deliver('long-progress', progress('Scroll slower so each frame can line up.'));
      await settle();
    });
    const note = shown?.container.querySelector<HTMLElement>('.hint-chip.long-note');
    const hint = shown?.container.querySelector<HTMLElement>('.hint-chip:not(.long-note)');
    expect(note).not.toBeNull();
    expect(hint).not.toBeNull();
    // The key-hint chip is 28 px high: the notice sits clear of it.
    expect(Math.abs(parseFloat(note?.style.top ?? '0') - parseFloat(hint?.style.top ?? '0'))).toBeGreaterThanOrEqual(28);
  });

  it('stops automatic scrolling on a press anywhere but the toggle', async () => {
    const host = open({ set_long_auto: () => null });
    await enterLongMode(host);
    await act(async () => {
      button('Auto scroll')?.click();
      await settle();
    });
    expect(calls(host, 'set_long_auto')).toHaveLength(1);
    await act(async () => {
      document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
      await settle();
    });
    expect(calls(host, 'set_long_auto').at(-1)?.args).toEqual({ on: false });
  });

  it('has a collapse button when its toolbar is docked over a full-screen selection', async () => {
    const host = open();
    await waitFor(() => calls(host, 'reveal_overlay').length === 1);
    await commitRegion({ x: 0, y: 0 }, { x: 1000, y: 500 });
    await enterLongMode(host, true);
    const collapse = shown?.container.querySelector<HTMLButtonElement>('.long-toolbar .collapse-tool');
    expect(collapse).not.toBeNull();
    await act(async () => {
      collapse?.click();
      await settle();
    });
    expect(shown?.container.querySelector('.long-toolbar')).toBeNull();
    expect(shown?.container.querySelector('.capture-bubble')).not.toBeNull();
  });
});
