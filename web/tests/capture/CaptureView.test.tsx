import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureErrorBoundary } from '../../views/capture/CaptureErrorBoundary';
import { CaptureView } from '../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../views/capture/generation';
import { createFakeBridge, removeBridge, settle, type FakeBridge } from '../support/fake-bridge';
import { render, type Rendered } from '../support/render';

type Handlers = NonNullable<Parameters<typeof createFakeBridge>[0]>['commands'];

function previewBytes(width: number, height: number): ArrayBuffer {
  const buffer = new ArrayBuffer(8 + width * height * 4);
  const view = new DataView(buffer);
  view.setUint32(0, width, true);
  view.setUint32(4, height, true);
  return buffer;
}

const painted: { data: Uint8ClampedArray }[] = [];

beforeEach(() => {
  painted.length = 0;
  resetGenerationForTests();
  // jsdom has no 2D canvas; this one records what was put on it.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () =>
      ({
        putImageData: (image: { data: Uint8ClampedArray }) => painted.push(image),
        drawImage: () => undefined,
      }) as unknown as CanvasRenderingContext2D,
  );
  if (typeof globalThis.ImageData === 'undefined') {
    vi.stubGlobal(
      'ImageData',
      class {
        constructor(
          public data: Uint8ClampedArray,
          public width: number,
          public height: number,
        ) {}
      },
    );
  }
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

function open(editor: boolean, commands: Handlers = {}): { host: FakeBridge; page: Rendered } {
  const host = createFakeBridge({
    label: editor ? 'long-edit' : 'capture',
    commands: {
      capture_generation: () => 7,
      capture_caps: () => ({ excludes_overlay: false, continuous_backend: 'xshm', capability: '"build":0' }),
      preview_rgba: () => previewBytes(2, 2),
      accessibility_trusted: () => true,
      record_front_stage: () => null,
      reveal_overlay: () => null,
      overlay_page_ready: () => null,
      capture_heard: () => null,
      cancel_capture: () => null,
      close_long_edit: () => null,
      // The marks are sent before every copy, pin and save.
      replace_rectangles: () => null,
      ...commands,
    },
  });
  host.install();
  shown = render(editor ? <CaptureView editor /> : <CaptureView />);
  return { host, page: shown };
}

function press(key: string, target: EventTarget = window, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

/** The stage laid out 1280 x 720 (jsdom lays nothing out), and a way to press, move and release on it. */
function laidOutStage(page: Rendered): { stage: HTMLElement; mouse: (type: string, x: number, y: number) => void } {
  const stage = page.container.querySelector<HTMLElement>('.stage')!;
  // One stage unit per pixel.
  Object.defineProperty(stage, 'offsetWidth', { configurable: true, value: 1280 });
  Object.defineProperty(stage, 'offsetHeight', { configurable: true, value: 720 });
  vi.spyOn(stage, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 1280, 720));
  const mouse = (type: string, x: number, y: number): void =>
    act(() => {
      stage.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons: 1 }));
    });
  return { stage, mouse };
}

/** A drag over the stage from 100,100 to 300,250, which selects (and commits) that region. */
function dragSelection(page: Rendered): void {
  const { mouse } = laidOutStage(page);
  mouse('mousedown', 100, 100);
  mouse('mousemove', 300, 250);
  mouse('mouseup', 300, 250);
}

const called = (host: FakeBridge, command: string) => host.calls.filter((call) => call.command === command);

describe('capture view start-up', () => {
  it('paints the preview bytes without copying them, then reveals under the page generation', async () => {
    const bytes = previewBytes(2, 2);
    const { host } = open(false, { preview_rgba: () => bytes });
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    expect(called(host, 'reveal_overlay')[0]?.args).toEqual({ generation: 7 });
    expect(painted).toHaveLength(1);
    expect(painted[0]?.data.buffer).toBe(bytes);
    expect(called(host, 'record_front_stage').map((call) => call.args)).toContainEqual({
      stage: 'caps',
      detail: 'exclude:false backend:xshm "build":0',
    });
  });

  it('tells the host it listens once every capture listener is set; the editor window does not', async () => {
    const { host } = open(false);
    await waitFor(() => called(host, 'overlay_page_ready').length === 1);
    const ready = host.log.indexOf('invoke overlay_page_ready');
    const listens = host.log.flatMap((entry, at) => (/^listen (capture-began|preview-ready)$/.test(entry) ? [at] : []));
    expect(listens.length).toBeGreaterThanOrEqual(3);
    expect(Math.max(...listens)).toBeLessThan(ready);
    shown?.unmount();
    const editor = open(true);
    await flush();
    expect(called(editor.host, 'overlay_page_ready')).toHaveLength(0);
  });

  it('tells the host once it has taken a new capture in, so that the input held for it follows', async () => {
    const { host, page } = open(false, { show_selection_clear: () => null });
    await waitFor(() => called(host, 'overlay_page_ready').length === 1);
    const { mouse } = laidOutStage(page);
    mouse('mousedown', 50, 50);
    act(() => host.deliver('capture-began', 8));
    expect(called(host, 'capture_heard').map((call) => call.args)).toEqual([{ generation: 8 }]);
    // What the host held comes now and belongs to the new capture.
    mouse('mousedown', 100, 100);
    mouse('mousemove', 300, 250);
    await waitFor(() => called(host, 'show_selection_clear').length > 0);
    expect(called(host, 'show_selection_clear').at(-1)?.args).toEqual({
      generation: 8,
      region: { x: 100, y: 100, width: 200, height: 150 },
    });
  });

  it('shows and reveals a capture once when its preview is asked for on mount and by the host', async () => {
    const { host } = open(false);
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    act(() => host.deliver('preview-ready', 7));
    await flush();
    await act(() => new Promise((resolve) => setTimeout(resolve, 250)));
    expect(called(host, 'reveal_overlay')).toHaveLength(1);
    expect(painted).toHaveLength(1);
    act(() => host.deliver('preview-ready', 8));
    await waitFor(() => called(host, 'reveal_overlay').length === 2);
    expect(called(host, 'reveal_overlay')[1]?.args).toEqual({ generation: 8 });
  });

  it('reveals a capture that began while the page was mounting, when the number asked for on mount comes last', async () => {
    // The page mounts just as the shortcut is pressed: the host read its capture number before the
    // new capture counted, but the reply reaches the page only after the capture's own events.
    let answerGeneration: (value: number) => void = () => undefined;
    let openPreviews: () => void = () => undefined;
    const previewsOpen = new Promise<void>((resolve) => {
      openPreviews = resolve;
    });
    const { host } = open(false, {
      capture_generation: () => new Promise<number>((resolve) => (answerGeneration = resolve)),
      preview_rgba: () => previewsOpen.then(() => previewBytes(2, 2)),
    });
    await waitFor(() => called(host, 'overlay_page_ready').length === 1);
    act(() => {
      host.deliver('capture-began', 8);
      host.deliver('preview-ready', 8);
    });
    await flush();
    await act(async () => {
      answerGeneration(6);
      await settle();
    });
    await act(async () => {
      openPreviews();
      await settle();
    });
    await waitFor(() => called(host, 'reveal_overlay').length >= 1);
    await act(() => new Promise((resolve) => setTimeout(resolve, 250)));
    expect(called(host, 'reveal_overlay').map((call) => call.args)).toEqual([{ generation: 8 }]);
  });

  it('has the host show the selection clear while its picture is on its way, and paints it only once the drag rests', async () => {
    let answerPreview: (bytes: ArrayBuffer) => void = () => undefined;
    const { host, page } = open(false, {
      preview_rgba: () => new Promise<ArrayBuffer>((resolve) => (answerPreview = resolve)),
      show_selection_clear: () => null,
    });
    await waitFor(() => called(host, 'preview_rgba').length === 1);
    const { stage, mouse } = laidOutStage(page);
    expect(stage.classList.contains('unpainted')).toBe(true);
    expect(called(host, 'show_selection_clear')).toHaveLength(0);
    mouse('mousedown', 100, 100);
    mouse('mousemove', 300, 250);
    await flush();
    expect(called(host, 'show_selection_clear').at(-1)?.args).toEqual({
      generation: 7,
      region: { x: 100, y: 100, width: 200, height: 150 },
    });

    // The picture arrives mid-drag: it waits while the button is down.
    act(() => answerPreview(previewBytes(2, 2)));
    await act(() => new Promise((resolve) => setTimeout(resolve, 120)));
    expect(called(host, 'reveal_overlay')).toHaveLength(0);
    expect(stage.classList.contains('unpainted')).toBe(true);

    mouse('mouseup', 300, 250);
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    expect(stage.classList.contains('unpainted')).toBe(false);
    expect(called(host, 'show_selection_clear').at(-1)?.args).toEqual({ generation: 7 });
    expect(called(host, 'commit_selection')).toHaveLength(1);
  });

  it('neither paints nor reveals a malformed preview', async () => {
    const { host } = open(false, { preview_rgba: () => new ArrayBuffer(12) });
    await waitFor(() => called(host, 'preview_rgba').length === 1);
    await flush();
    await act(() => new Promise((resolve) => setTimeout(resolve, 250)));
    expect(painted).toHaveLength(0);
    expect(called(host, 'reveal_overlay')).toHaveLength(0);
  });

  it('shows a failed preview as a stage error, but not a missing capture', async () => {
    const failing = open(false, { preview_rgba: () => Promise.reject('disk on fire') });
    await waitFor(() => failing.page.container.querySelector('.stage-error') !== null);
    expect(failing.page.container.querySelector('.stage-error')?.textContent).toBe(
      'The capture could not be shown. disk on fire',
    );
    shown?.unmount();
    const quiet = open(false, { preview_rgba: () => Promise.reject('Nothing is captured yet.') });
    await waitFor(() => called(quiet.host, 'preview_rgba').length === 1);
    await flush();
    expect(quiet.page.container.querySelector('.stage-error')).toBeNull();
  });
});

describe('capture keys and actions', () => {
  it('closes with Escape without keeping the clipboard, and cancels Tab while choosing', async () => {
    const { host } = open(false);
    await flush();
    expect(press('Tab').defaultPrevented).toBe(true);
    expect(press('Escape').defaultPrevented).toBe(true);
    await waitFor(() => called(host, 'cancel_capture').length === 1);
    expect(called(host, 'cancel_capture')[0]?.args).toEqual({ keepClipboard: false });
  });

  it('gives the picture canvas back its memory when it closes the capture', async () => {
    const { host, page } = open(false, { preview_rgba: () => previewBytes(4, 3) });
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    const canvas = page.container.querySelector('canvas');
    expect([canvas?.width, canvas?.height]).toEqual([4, 3]);
    press('Escape');
    await waitFor(() => called(host, 'cancel_capture').length === 1);
    expect([canvas?.width, canvas?.height]).toEqual([0, 0]);
  });

  it('reports C without a colour under the cursor', async () => {
    const { page } = open(false);
    await flush();
    press('c');
    await waitFor(() => page.container.querySelector('.stage-error') !== null);
    expect(page.container.querySelector('.stage-error')?.textContent).toBe('No color under the cursor yet.');
  });

  it('copies with Enter only once the presses the host handed out before it have reached the page', async () => {
    // The web view queues keys apart from pointer buttons: the host had handed out a press and a
    // release that the page has not seen yet when Enter comes.
    const { host, page } = open(true, { copy_current: () => null, primary_button_changes: () => ({ changes: 2 }) });
    await waitFor(() => page.container.querySelector('.toolbar') !== null);
    press('Enter');
    await flush();
    expect(called(host, 'copy_current')).toHaveLength(0);
    for (const type of ['pointerdown', 'pointerup']) {
      const event = new MouseEvent(type, { bubbles: true, button: 0 });
      Object.defineProperty(event, 'pointerType', { value: 'mouse' });
      act(() => void window.dispatchEvent(event));
    }
    await waitFor(() => called(host, 'copy_current').length === 1);
  });

  it('copies with Control+C pressed while the drag that selects is still being committed', async () => {
    // The host has logged the commit but its answer has not reached the page when the key comes.
    let answer: (value: null) => void = () => undefined;
    const { host, page } = open(false, {
      copy_current: () => null,
      commit_selection: () => new Promise<null>((resolve) => (answer = resolve)),
    });
    await flush();
    dragSelection(page);
    await waitFor(() => called(host, 'commit_selection').length === 1);
    expect(press('c', window, { ctrlKey: true }).defaultPrevented).toBe(true);
    await flush();
    expect(called(host, 'copy_current')).toHaveLength(0);
    await act(async () => answer(null));
    await waitFor(() => called(host, 'copy_current').length === 1);
  });

  it('copies with Enter once committed and closes keeping the clipboard', async () => {
    const { host, page } = open(true, { copy_current: () => null });
    await waitFor(() => page.container.querySelector('.toolbar') !== null);
    const field = document.createElement('input');
    page.container.appendChild(field);
    press('Enter', field);
    await flush();
    expect(called(host, 'copy_current')).toHaveLength(0);
    press('Enter');
    await waitFor(() => called(host, 'close_long_edit').length === 1);
    expect(called(host, 'copy_current')).toHaveLength(1);
    expect(called(host, 'close_long_edit')[0]?.args).toEqual({ keepClipboard: true });
  });

  it('keeps the capture open with the reason when copying fails or the save dialog is cancelled', async () => {
    const { host, page } = open(true, {
      copy_current: () => Promise.reject('The clipboard is locked.'),
      save_png: () => false,
      pin_current: () => null,
    });
    await waitFor(() => page.container.querySelector('.toolbar') !== null);
    const button = (label: string) => page.container.querySelector<HTMLButtonElement>(`.toolbar [aria-label="${label}"]`);
    act(() => button('Save')?.click());
    await flush();
    act(() => button('Copy')?.click());
    await waitFor(() => page.container.querySelector('.stage-notice') !== null);
    expect(page.container.querySelector('.notice-text')?.textContent).toBe(
      'Could not copy the capture. The clipboard is locked.',
    );
    expect(called(host, 'close_long_edit')).toHaveLength(0);
    act(() => button('Pin')?.click());
    await waitFor(() => called(host, 'close_long_edit').length === 1);
    expect(called(host, 'close_long_edit')[0]?.args).toEqual({ keepClipboard: true });
  });

  it('recognises text in the precise panel of the long-edit window and copies it, keeping the clipboard', async () => {
    const { host, page } = open(true, {
      ocr_languages: () => ({ available: ['en-US', 'zh-Hans'], missing: ['ja-JP', 'ko-KR'], error: '' }),
      recognize_text: () => [
        { text: 'Hello,', confidence: 1, x: 0.1, y: 0.1, width: 0.5, height: 0.1 },
        { text: 'world', confidence: 1, x: 0.1, y: 0.4, width: 0.5, height: 0.1 },
      ],
      process_ocr_text: (args) => String(args.text).toUpperCase(),
      copy_ocr_text: () => null,
    });
    await waitFor(() => page.container.querySelector('.toolbar') !== null);
    act(() => page.container.querySelector<HTMLButtonElement>('.toolbar [aria-label="Recognize text"]')?.click());
    await waitFor(() => page.container.querySelector<HTMLTextAreaElement>('.ocr-text')?.value === 'HELLO,\n\nWORLD');
    expect(called(host, 'process_ocr_text')[0]?.args).toEqual({ text: 'Hello,\n\nworld' });
    expect(page.container.querySelector('.ocr-status')?.textContent).toBe('2 lines · 11 characters');
    // Two languages are missing: the note names them and what still works.
    expect(page.container.querySelector('.long-note')?.textContent).toContain(
      'Japanese and Korean are not installed. · English and Chinese still work.',
    );
    const copyAll = [...page.container.querySelectorAll<HTMLButtonElement>('.ocr-foot button')].find(
      (b) => b.textContent === 'Copy all',
    );
    act(() => copyAll?.click());
    await waitFor(() => called(host, 'close_long_edit').length === 1);
    expect(called(host, 'copy_ocr_text')[0]?.args).toEqual({ text: 'HELLO,\n\nWORLD' });
    expect(called(host, 'close_long_edit')[0]?.args).toEqual({ keepClipboard: true });
  });

  it('does not recognise while every wanted language is missing, and cancels and ignores a reading closed before its reply', async () => {
    let answer: (lines: unknown) => void = () => undefined;
    let languages = { available: [] as string[], missing: ['zh-Hans', 'en-US', 'ja-JP', 'ko-KR'], error: '' };
    const { host, page } = open(true, {
      ocr_languages: () => languages,
      recognize_text: () => new Promise((resolve) => (answer = resolve)),
      process_ocr_text: (args) => args.text,
      cancel_text_recognition: () => null,
    });
    await waitFor(() => page.container.querySelector('.toolbar') !== null);
    const recognise = () =>
      act(() => page.container.querySelector<HTMLButtonElement>('.toolbar [aria-label="Recognize text"]')?.click());
    recognise();
    await waitFor(() => page.container.querySelector('.long-note') !== null);
    expect(page.container.querySelector('.long-note')?.textContent).toContain('Text recognition is not available yet.');
    expect(called(host, 'recognize_text')).toHaveLength(0);
    recognise(); // closes the note
    await flush();
    expect(page.container.querySelector('.long-note')).toBeNull();

    languages = { available: ['en-US'], missing: ['zh-Hans', 'ja-JP', 'ko-KR'], error: '' };
    recognise();
    await waitFor(() => called(host, 'recognize_text').length === 1);
    expect(page.container.querySelector('.ocr-panel')).not.toBeNull();
    act(() => page.container.querySelector<HTMLButtonElement>('.ocr-close')?.click());
    await flush();
    expect(page.container.querySelector('.ocr-panel')).toBeNull();
    expect(called(host, 'cancel_text_recognition')).toHaveLength(1);
    answer([{ text: 'late', confidence: 1, x: 0, y: 0, width: 1, height: 1 }]);
    await flush();
    expect(page.container.querySelector('.ocr-panel')).toBeNull();
    expect(called(host, 'process_ocr_text')).toHaveLength(0);
  });
});

describe('the recognition mode menu', () => {
  async function commitRegion(page: Rendered): Promise<void> {
    dragSelection(page);
    await waitFor(() => page.container.querySelector('.toolbar') !== null);
  }

  it('closes on a press outside it, keeps one menu open at a time, and closes when a mode is picked', async () => {
    const { page } = open(false, {
      ocr_languages: () => ({ available: ['en-US'], missing: [], error: '' }),
      recognize_text: () => [],
      process_ocr_text: (args) => args.text,
      commit_selection: () => null,
    });
    await flush();
    await commitRegion(page);
    const trigger = () => page.container.querySelector<HTMLButtonElement>('.ocr-split .combo-trigger')!;
    const menu = () => page.container.querySelector('.ocr-modes');
    act(() => trigger().click());
    expect(menu()).not.toBeNull();
    // A press on the menu's own drop-down leaves it open; a press anywhere else closes it.
    act(() => {
      menu()!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    });
    expect(menu()).not.toBeNull();
    act(() => {
      page.container.querySelector('.toolbar [aria-label="Pin"]')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    });
    expect(menu()).toBeNull();

    act(() => trigger().click());
    act(() => trigger().click());
    expect(menu()).toBeNull();
    act(() => trigger().click());
    const precise = [...menu()!.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.includes('Precise'));
    act(() => precise!.click());
    expect(menu()).toBeNull();
    await waitFor(() => page.container.querySelector('.ocr-panel') !== null);
  });
});

describe('capture error boundary', () => {
  it('reports a render failure once per capture and renders again after "capture-began"', async () => {
    const host = createFakeBridge({ label: 'capture', commands: { capture_render_failed: () => true } });
    host.install();
    let broken = true;
    function Fragile() {
      if (broken) throw new TypeError('bad pixels');
      return <p className="alive">alive</p>;
    }
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    shown = render(
      <CaptureErrorBoundary>
        <Fragile />
      </CaptureErrorBoundary>,
    );
    await flush();
    expect(shown.container.innerHTML).toBe('');
    expect(called(host, 'capture_render_failed').map((call) => call.args)).toEqual([
      { generation: 0, phase: 'render', kind: 'TypeError' },
    ]);
    act(() => host.deliver('capture-began', 12));
    await flush();
    expect(called(host, 'capture_render_failed')).toHaveLength(2);
    expect(called(host, 'capture_render_failed')[1]?.args).toMatchObject({ generation: 12 });
    broken = false;
    act(() => host.deliver('capture-began', 13));
    await flush();
    expect(shown.container.querySelector('.alive')).not.toBeNull();
  });
});
