import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureView } from '../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../views/capture/generation';
import { longCaptureMode } from '../../views/capture/modes/longCapture';
import { markupMode, toggleTool } from '../../views/capture/modes/markup';
import { recordingMode } from '../../views/capture/modes/recording';
import { createModeStore, defineMode, useMode, type ModeStore } from '../../views/capture/modes/store';
import { stageClassName, type StageClassFacts } from '../../views/capture/stageClass';
import { mockStage, previewBytes, waitFor } from '../support/capture-stage';
import { createFakeBridge, removeBridge, settle, type FakeBridge } from '../support/fake-bridge';
import { render, type Rendered } from '../support/render';

describe('mode store', () => {
  const counter = defineMode('counter', { count: 0 });
  const flag = defineMode('flag', false);

  it('starts every mode at its initial state and tells listeners of real changes only', () => {
    const store = createModeStore();
    const heard: string[] = [];
    const stop = store.subscribe(() => heard.push(`${store.read(counter).count}/${store.read(flag)}`));
    expect([store.read(counter), store.read(flag)]).toEqual([{ count: 0 }, false]);
    store.write(flag, false);
    store.write(counter, (state) => ({ count: state.count + 1 }));
    store.write(flag, true);
    store.write(counter, store.read(counter));
    expect(heard).toEqual(['1/false', '1/true']);
    store.reset();
    expect([store.read(counter), store.read(flag)]).toEqual([{ count: 0 }, false]);
    store.reset();
    stop();
    store.write(flag, true);
    expect(heard).toEqual(['1/false', '1/true', '0/false']);
  });

  it('refuses a mode read outside the capture view', () => {
    function Stray() {
      useMode(flag);
      return null;
    }
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Stray />)).toThrow('the "flag" mode is used outside the capture view');
  });
});

describe('stage classes', () => {
  const base: StageClassFacts = {
    committed: true,
    editor: false,
    tool: null,
    longCapture: false,
    recording: false,
    recordingFinished: false,
  };
  it.each<[Partial<StageClassFacts>, string]>([
    [{ committed: false, tool: 'rect', recording: true }, 'stage'],
    [{ committed: false, editor: true }, 'stage long-edit-stage'],
    [{ longCapture: true, tool: 'pen' }, 'stage done long-live'],
    [{ recording: true, recordingFinished: true, tool: 'cover' }, 'stage done rec-live rec-done'],
    [{ recording: true, tool: 'erase' }, 'stage done rec-live marking pass-draw'],
    [{ recording: true, tool: 'arrow' }, 'stage done rec-live marking'],
    [{ recording: true, tool: 'text' }, 'stage done rec-live'],
    [{ tool: 'cover' }, 'stage done marking pass-draw'],
    [{ tool: 'pen' }, 'stage done marking'],
    [{ tool: 'step' }, 'stage done'],
    [{ editor: true, tool: 'rect' }, 'stage done marking long-edit-stage'],
  ])('%j gives "%s"', (facts, classes) => {
    expect(stageClassName({ ...base, ...facts })).toBe(classes);
  });
});

// The capture view reads the modes from the store it is given.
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

function open(editor: boolean, modes: ModeStore): FakeBridge {
  const host = createFakeBridge({
    label: editor ? 'long-edit' : 'capture',
    commands: {
      capture_generation: () => 5,
      capture_caps: () => ({ excludes_overlay: true, continuous_backend: 'wgc', capability: '' }),
      preview_rgba: () => previewBytes(1000, 500),
      accessibility_trusted: () => true,
      record_front_stage: () => null,
      reveal_overlay: () => null,
      loupe_pixels: () => Promise.reject('Nothing is captured yet.'),
      commit_selection: () => null,
      copy_current: () => null,
      close_long_edit: () => null,
      cancel_capture: () => null,
      set_long_auto: () => null,
      // The marks are sent before every copy.
      replace_rectangles: () => null,
    },
  });
  host.install();
  shown = render(<CaptureView editor={editor} modes={modes} />);
  return host;
}

const stageClass = () => shown?.container.querySelector('.stage')?.className;
const called = (host: FakeBridge, command: string) => host.calls.filter((call) => call.command === command);
const press = (key: string) =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });
const enter = () => press('Enter');
// A drag over the stage from one corner to the other.
async function select(x0: number, y0: number, x1: number, y1: number): Promise<void> {
  const stage = shown?.container.querySelector('.stage');
  for (const [type, x, y] of [
    ['mousedown', x0, y0],
    ['mousemove', x1, y1],
    ['mouseup', x1, y1],
  ] as const) {
    await act(async () => {
      stage?.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
      await settle();
    });
  }
}

describe('capture view modes', () => {
  it('follows the modes written to its store, and a new capture switches them all off', async () => {
    const modes = createModeStore();
    const host = open(true, modes);
    await waitFor(() => shown?.container.querySelector('.toolbar') !== null);
    act(() => {
      modes.write(recordingMode, (state) => ({ ...state, on: true }));
      modes.write(markupMode, (state) => toggleTool(state, 'cover'));
    });
    expect(stageClass()).toBe('stage done rec-live marking pass-draw long-edit-stage');
    expect(shown?.container.querySelector('.toolbar [aria-pressed="true"]')?.getAttribute('aria-label')).toBe('Mosaic');
    enter();
    await act(settle);
    expect(called(host, 'copy_current')).toHaveLength(0);
    await act(async () => {
      host.deliver('capture-began', 6);
      await settle();
    });
    expect([modes.read(recordingMode).on, modes.read(markupMode).tool]).toEqual([false, null]);
    expect(stageClass()).toBe('stage done long-edit-stage');
    enter();
    await waitFor(() => called(host, 'copy_current').length === 1);
  });

  it('leaves long capture and recording when a region is committed', async () => {
    const modes = createModeStore();
    const host = open(false, modes);
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    act(() => {
      modes.write(longCaptureMode, (state) => ({ ...state, on: true }));
      modes.write(recordingMode, (state) => ({ ...state, on: true }));
    });
    await select(100, 100, 300, 200);
    await waitFor(() => called(host, 'commit_selection').length === 1);
    await waitFor(() => stageClass() === 'stage done');
    expect([modes.read(longCaptureMode).on, modes.read(recordingMode).on]).toEqual([false, false]);
  });

  // The host hears a key before the page: the Escape that stopped the scrolling there arrives after the
  // host's stop, and must stop it here too, not cancel the capture. A later Escape cancels.
  it('takes an Escape that arrives just after the user\'s input stopped the scrolling in the host as that stop', async () => {
    const modes = createModeStore();
    const host = open(false, modes);
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    await select(100, 100, 300, 200);
    await waitFor(() => called(host, 'commit_selection').length === 1);
    const clock = vi.spyOn(Date, 'now');
    // The scrolling runs, then the host stops it at `at`: on the user's Escape, or for a reason of its own.
    const hostStops = async (at: number, byInput: boolean) => {
      act(() => modes.write(longCaptureMode, (s) => ({ ...s, on: true, autoScrolling: true })));
      clock.mockReturnValue(at);
      await act(async () => {
        if (byInput) host.deliver('long-auto-input', 'Escape');
        host.deliver('long-auto', false);
        await settle();
      });
    };
    await hostStops(50_000, true);
    clock.mockReturnValue(50_300);
    press('Escape');
    await act(settle);
    expect(called(host, 'cancel_capture')).toHaveLength(0);
    expect(modes.read(longCaptureMode)).toMatchObject({ on: true, autoScrolling: false, hostStopKey: null });
    press('Escape');
    await waitFor(() => called(host, 'cancel_capture').length === 1);

    // Long after the host's stop an Escape is the user's own.
    await hostStops(60_000, true);
    clock.mockReturnValue(61_500);
    press('Escape');
    await waitFor(() => called(host, 'cancel_capture').length === 2);
    // A stop of the host's own (the page's end reached) is no input: the key right after it is the user's.
    await hostStops(70_000, false);
    clock.mockReturnValue(70_100);
    press('Escape');
    await waitFor(() => called(host, 'cancel_capture').length === 3);
  });

  // A user who stops the scrolling with another key (or a click) and presses Enter at once wants the
  // stitched picture copied, whether the host's word that the other input stopped it comes before the
  // Enter or only after it.
  it.each([
    ['before', true],
    ['after', false],
  ])('copies on an Enter pressed at once after another input stopped the scrolling (the host tells %s it)', async (_, hostFirst) => {
    const modes = createModeStore();
    const host = open(false, modes);
    await waitFor(() => called(host, 'reveal_overlay').length === 1);
    await select(100, 100, 300, 200);
    await waitFor(() => called(host, 'commit_selection').length === 1);
    act(() => modes.write(longCaptureMode, (s) => ({ ...s, on: true, has: true, autoScrolling: true })));
    const hostStopsOnOtherInput = () =>
      act(async () => {
        host.deliver('long-auto-input', null);
        host.deliver('long-auto', false);
        await settle();
      });
    if (hostFirst) await hostStopsOnOtherInput();
    enter();
    await act(settle);
    if (!hostFirst) {
      // The page still counted the scrolling as running: the Enter stops it there, and waits for the
      // host's word on what stopped it.
      expect(called(host, 'set_long_auto').map((call) => call.args)).toEqual([{ on: false }]);
      expect(called(host, 'copy_current')).toHaveLength(0);
      await hostStopsOnOtherInput();
    }
    await waitFor(() => called(host, 'copy_current').length === 1);
  });
});
