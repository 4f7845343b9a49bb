import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureView } from '../../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../../views/capture/generation';
import { recordingMode } from '../../../views/capture/modes/recording';
import { createModeStore, type ModeStore } from '../../../views/capture/modes/store';
import { resetSessionCounterForTests } from '../../../views/capture/recording/recordingControl';
import { mockStage, previewBytes, waitFor } from '../../support/capture-stage';
import { createFakeBridge, removeBridge, settle, type FakeBridge, type FakeBridgeOptions } from '../../support/fake-bridge';
import { render, type Rendered } from '../../support/render';

let shown: Rendered | undefined;
beforeEach(() => {
  resetGenerationForTests();
  resetSessionCounterForTests();
  mockStage();
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
  // The recording is streamed to the player through a media source, in ranges read through the file protocol.
  vi.stubGlobal('MediaSource', class extends EventTarget {});
  vi.stubGlobal('fetch', vi.fn(async () => ({ status: 416, headers: new Headers({ 'Content-Range': 'bytes */0' }) })));
  URL.createObjectURL = vi.fn(() => 'blob:recording');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  shown?.unmount();
  shown = undefined;
  removeBridge();
  vi.unstubAllGlobals();
});

function open(modes: ModeStore, micSupported: boolean, extra: FakeBridgeOptions['commands'] = {}): FakeBridge {
  const host = createFakeBridge({
    label: 'capture',
    commands: {
      capture_generation: () => 5,
      capture_caps: () => ({ excludes_overlay: false, continuous_backend: 'x11', capability: '' }),
      preview_rgba: () => previewBytes(1000, 500),
      accessibility_trusted: () => true,
      reveal_overlay: () => null,
      loupe_pixels: () => Promise.reject('Nothing is captured yet.'),
      commit_selection: () => null,
      replace_rectangles: () => null,
      microphone_recording_supported: () => micSupported,
      record_probe: (args) => ({ frontBeforeMs: args.frontBeforeMs, nativeSec: 12.5 }),
      record_start: () => true,
      record_status: () => ({ live: true, frames: 10, elapsed: 1, failed: false }),
      record_stop: () => ({ ok: true, seconds: 12.4, path: '/tmp/tovenix-record/tovenix-recording.mp4', sealed: true, failure: null }),
      record_trim: (args) => ({ start: args.start, end: args.end }),
      set_rec_passthrough: () => null,
      ...extra,
    },
  });
  host.install();
  shown = render(<CaptureView modes={modes} />);
  return host;
}

const q = <T extends Element = HTMLElement>(selector: string) => shown?.container.querySelector<T>(selector) ?? null;
const button = (label: string) => q<HTMLButtonElement>(`.toolbar button[aria-label="${label}"]`);
const called = (host: FakeBridge, command: string) => host.calls.filter((call) => call.command === command);
async function click(element: Element | null): Promise<void> {
  expect(element).not.toBeNull();
  await act(async () => {
    element!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await settle();
  });
}

/** Waits for something a status round (one a second) brings. */
async function waitLong(check: () => boolean): Promise<void> {
  for (let round = 0; round < 60 && !check(); round += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
  }
  expect(check()).toBe(true);
}

async function selectRegion(host: FakeBridge): Promise<void> {
  await waitFor(() => called(host, 'reveal_overlay').length === 1);
  const stage = q('.stage');
  for (const [type, x, y] of [
    ['mousedown', 100, 100],
    ['mousemove', 400, 300],
    ['mouseup', 400, 300],
  ] as const) {
    await act(async () => {
      stage?.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
      await settle();
    });
  }
  await waitFor(() => button('Record') !== null);
}

// The rules a selector's own block gives in the capture view's style sheet (the test run loads no styles).
const captureCss = readFileSync(join(__dirname, '../../../views/capture/capture.css'), 'utf8');
function ruleOf(selector: string): string {
  const at = captureCss.indexOf(`${selector} {`);
  expect(at, selector).toBeGreaterThanOrEqual(0);
  return captureCss.slice(at, captureCss.indexOf('}', at));
}

describe('the notice row while recording', () => {
  // A full disk's notice holds the host's sentence: it wraps between words on its note's surface, and
  // breaks inside a word only where one is longer than the row (a path).
  it('wraps between words on the notes surface', () => {
    expect(ruleOf('.stage .notice-text')).not.toContain('break-all');
    expect(ruleOf('.stage .notice-text')).toContain('overflow-wrap: anywhere');
    const card = ruleOf('.stage .stage-notice.hint-chip');
    expect(card).toContain('height: auto');
    expect(card).toContain('white-space: normal');
  });
});

describe('record mode on the capture page', () => {
  it('records the region from the toolbar, shows the clock, and plays the clip with its trim bar', async () => {
    const modes = createModeStore();
    const host = open(modes, true);
    await selectRegion(host);
    await click(button('Record')); // the capture toolbar's entry
    expect(q('.rec-toolbar')).not.toBeNull();
    expect(q('.rec-note')?.textContent).toBe('Pins on screen are recorded too');
    await click(button('Record')); // the recording toolbar's record button
    await waitFor(() => called(host, 'record_start').length === 1);
    expect(called(host, 'record_start')[0]!.args).toMatchObject({
      session: 1,
      hole: { x: 100, y: 100, width: 300, height: 200 },
      fps: 24,
      microphone: true,
    });
    await waitFor(() => q('.rec-clock-chip') !== null);
    // The host keeps the hole and the chrome clickable while the recording runs.
    const passes = called(host, 'set_rec_passthrough');
    expect(passes.at(-1)!.args).toMatchObject({ on: true, hole: { x: 100, y: 100, width: 300, height: 200 }, drawing: false, dragging: false });
    expect((passes.at(-1)!.args.chrome as unknown[]).length).toBeGreaterThan(0);
    expect(q('.rec-clock-chip')?.getAttribute('aria-label')).toBe('Recording time');
    // The frame cannot be moved off the recorded area while the recording runs.
    const move = button('Move');
    await act(async () => {
      move!.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, clientX: 150, clientY: 150 }));
      window.dispatchEvent(new MouseEvent('pointermove', { bubbles: true, clientX: 250, clientY: 200 }));
      window.dispatchEvent(new MouseEvent('pointerup', { bubbles: true, clientX: 250, clientY: 200 }));
      await settle();
    });
    expect(called(host, 'set_rec_passthrough').at(-1)!.args).toMatchObject({ hole: { x: 100, y: 100, width: 300, height: 200 } });
    expect(move?.disabled).toBe(true);
    expect(button('Stop recording')).not.toBeNull();
    await click(button('Stop recording'));
    await waitFor(() => q('video.rec-play')?.getAttribute('src') === 'blob:recording');
    // The player gets a stream, not the file read whole into a blob.
    const given = vi.mocked(URL.createObjectURL).mock.calls.map(([object]) => object);
    expect(given).toHaveLength(1);
    expect(given[0]).toBeInstanceOf(MediaSource);
    expect(fetch).not.toHaveBeenCalled();
    // A file the player cannot read shows a message over the hole instead of a black picture.
    expect(q('.rec-play-failed')).toBeNull();
    await act(async () => {
      q('video.rec-play')!.dispatchEvent(new Event('error'));
      await settle();
    });
    expect(q('.rec-play-failed')?.textContent).toBe('This recording cannot be played here. Save and Copy still work.');
    await act(async () => {
      (given[0] as unknown as EventTarget).dispatchEvent(new Event('sourceopen'));
      await settle();
    });
    expect(fetch).toHaveBeenCalledWith(`file-test://${encodeURIComponent('/tmp/tovenix-record/tovenix-recording.mp4')}`, {
      headers: { Range: 'bytes=0-65535' },
    });
    const sliders = shown!.container.querySelectorAll('.rec-anchor');
    expect([...sliders].map((s) => [s.getAttribute('aria-label'), s.getAttribute('aria-valuemax'), s.getAttribute('aria-valuetext')])).toEqual([
      ['Trim start', '12', '00:00'],
      ['Trim end', '12', '00:12'],
    ]);
    await act(async () => {
      sliders[1]!.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', shiftKey: true, bubbles: true }));
      await settle();
    });
    expect(modes.read(recordingMode).trim.end).toBeCloseTo(11.4, 9);
    expect(q('.rec-toolbar.rec-done')).not.toBeNull();
    expect(q('video.rec-play')?.getAttribute('preload')).toBe('auto');
    // A finished recording takes the click-through away once, naming the area for the window to go on
    // shading round it.
    const offs = called(host, 'set_rec_passthrough').filter((call) => call.args.on === false);
    expect(offs.map((call) => call.args)).toEqual([{ on: false, hole: { x: 100, y: 100, width: 300, height: 200 } }]);
  });

  it('shows the note that system sound is missing in its row, while recording and after Stop', async () => {
    const modes = createModeStore();
    const host = open(modes, false, { record_status: () => ({ live: true, frames: 10, elapsed: 1, failed: false, soundNote: 'system' }) });
    await selectRegion(host);
    await click(button('Record'));
    await click(button('Record'));
    const note = 'System audio is not recorded · no sound service is running, so recording continues without it';
    // The next status round (one a second) brings it.
    await waitLong(() => q('.sound-note') !== null);
    expect(q('.sound-note')?.textContent).toBe(note);
    // It has the row below the toolbar to itself.
    const rowBelow = (): string => `${parseFloat(q('.rec-toolbar')!.style.top) + 38 + 6}px`;
    expect(q('.sound-note')!.style.top).toBe(rowBelow());
    await click(button('Stop recording'));
    await waitFor(() => q('.rec-toolbar.rec-done') !== null);
    expect(q('.sound-note')?.textContent).toBe(note);
    expect(q('.sound-note')!.style.top).toBe(rowBelow());
  });

  it("keeps the notice of a clip cut short and shows the player's text when the clip cannot be streamed", async () => {
    const modes = createModeStore();
    const kept = 'The disk is full. The recording was kept up to 7.0 s.';
    const host = open(modes, true, { record_stop: () => ({ ok: false, seconds: 7, path: '/tmp/tovenix-record/tovenix-recording.mp4', sealed: false, failure: kept }) });
    await selectRegion(host);
    await click(button('Record'));
    await click(button('Record'));
    await waitFor(() => q('.rec-clock-chip') !== null);
    await click(button('Stop recording'));
    await waitFor(() => q('video.rec-play')?.getAttribute('src') === 'blob:recording');
    const made = vi.mocked(URL.createObjectURL).mock.calls[0]![0] as unknown as EventTarget;
    // The file protocol answers with an empty file: the stream cannot read a header.
    await act(async () => {
      made.dispatchEvent(new Event('sourceopen'));
      await settle();
    });
    await waitFor(() => q('.rec-play-failed') !== null);
    expect(q('.rec-play-failed')?.textContent).toBe('This recording cannot be played here. Save and Copy still work.');
    expect(q('.stage-notice')?.textContent).toContain('The recording is kept, but not all of it went in.');
    expect(q('.stage-notice')?.textContent).toContain(kept);
    // It is one of the recording's notes, on their surface, not bare text over the recorded picture.
    expect(q('.stage-notice')?.className).toBe('stage-notice hint-chip rec-note');
    expect(shown!.container.textContent).not.toContain('could not be shown');
    // The stream's own failure goes to the log.
    await waitFor(() => called(host, 'record_front_stage').some((call) => call.args.stage === 'play-failed'));
  });

  it('pauses and resumes the recording and its clock, and a retake starts the same session from zero', async () => {
    const modes = createModeStore();
    const host = open(modes, false, { record_pause: () => null, record_resume: () => null, record_retake: () => null });
    await selectRegion(host);
    await click(button('Record'));
    await click(button('Record'));
    await waitFor(() => q('.rec-clock-chip') !== null);
    const pause = () => button('Pause');
    await click(pause());
    await waitFor(() => called(host, 'record_pause').length === 1);
    expect(called(host, 'record_pause')[0]!.args).toMatchObject({ session: 1 });
    expect(pause()?.getAttribute('aria-pressed')).toBe('true');
    expect(q('.rec-clock-chip .rec-dot')?.className).toBe('rec-dot paused');
    // While paused the clock stands still.
    const standing = modes.read(recordingMode).elapsed;
    await act(() => new Promise((resolve) => setTimeout(resolve, 450)));
    expect(modes.read(recordingMode).elapsed).toBe(standing);
    await click(pause());
    await waitFor(() => called(host, 'record_resume').length === 1);
    const resumed = called(host, 'record_resume')[0]!.args;
    expect(resumed.session).toBe(1);
    expect((resumed.probes as unknown[]).length).toBeGreaterThan(0);
    expect(pause()?.getAttribute('aria-pressed')).toBe('false');
    expect(modes.read(recordingMode).paused).toBe(false);
    // Retake while recording: the same session from zero; nothing new is started.
    await click(button('Retake'));
    await waitFor(() => called(host, 'record_retake').length === 1);
    expect(called(host, 'record_retake')[0]!.args).toMatchObject({ session: 1 });
    expect(called(host, 'record_start')).toHaveLength(1);
    expect(modes.read(recordingMode)).toMatchObject({ phase: 'recording', paused: false });
    expect(q('.rec-clock-text')?.textContent).toBe('00:00');
    expect(button('Stop recording')).not.toBeNull();
  });

  it('moves the clock into the hole once the host says the recording leaves the overlay out', async () => {
    const modes = createModeStore();
    let leftOut = false;
    const host = open(modes, true, { record_status: () => ({ live: true, frames: 10, elapsed: 1, failed: false, overlayLeftOut: leftOut }) });
    await selectRegion(host);
    await click(button('Record'));
    await click(button('Record'));
    await waitFor(() => q('.rec-clock-chip') !== null);
    const chipAt = () => [q('.rec-clock-chip')!.style.left, q('.rec-clock-chip')!.style.top];
    // The overlay is part of the picture: outside the hole (100, 100, 300 x 200), above it at its left edge
    // (the toolbar takes the room below).
    expect(chipAt()).toEqual(['100px', '64px']);
    leftOut = true;
    // The next status round (one a second) moves it to the hole's bottom-left corner, 8 px in.
    for (let round = 0; round < 40 && chipAt()[1] === '64px'; round += 1) {
      await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    }
    expect(chipAt()).toEqual(['108px', '264px']);
  });

  it('waits for a running copy before Escape lets the recording go', async () => {
    const modes = createModeStore();
    let copied: (value: unknown) => void = () => undefined;
    const host = open(modes, true, { record_copy: () => new Promise((resolve) => (copied = resolve)) });
    await selectRegion(host);
    await click(button('Record'));
    await click(button('Record'));
    await waitFor(() => q('.rec-clock-chip') !== null);
    await click(button('Stop recording'));
    await waitFor(() => q('.rec-toolbar.rec-done') !== null);
    await click(button('Copy'));
    await waitFor(() => called(host, 'record_copy').length === 1);
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
      await settle();
    });
    // The copy still reads the recording: nothing is let go and the view stays until it ends.
    expect(called(host, 'record_discard')).toHaveLength(0);
    expect(modes.read(recordingMode).pendingAction).toBe('close');
    await act(async () => {
      copied(null);
      await settle();
    });
    await waitFor(() => called(host, 'record_discard').length === 1);
  });

  it('leaves the microphone box off and disabled when the host cannot record it', async () => {
    const modes = createModeStore();
    const host = open(modes, false);
    await selectRegion(host);
    await click(button('Record'));
    await click(button('Audio'));
    const mic = shown!.container.querySelectorAll<HTMLInputElement>('.rec-audio-menu input')[1]!;
    expect([mic.checked, mic.disabled]).toEqual([false, true]);
    await click(button('Record'));
    await waitFor(() => called(host, 'record_start').length === 1);
    expect(called(host, 'record_start')[0]!.args.microphone).toBe(false);
  });
});
