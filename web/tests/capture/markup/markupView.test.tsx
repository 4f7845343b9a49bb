import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureView } from '../../../views/capture/CaptureView';
import { resetGenerationForTests } from '../../../views/capture/generation';
import { markupMode } from '../../../views/capture/modes/markup';
import { createModeStore, type ModeStore } from '../../../views/capture/modes/store';
import { mockStage, previewBytes, waitFor } from '../../support/capture-stage';
import { createFakeBridge, removeBridge, settle, type FakeBridge } from '../../support/fake-bridge';
import { render, type Rendered } from '../../support/render';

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

// The editor window is committed over the whole picture from the start, so the tools work at once.
function open(modes: ModeStore): FakeBridge {
  const host = createFakeBridge({
    label: 'long-edit',
    commands: {
      capture_generation: () => 5,
      capture_caps: () => ({ excludes_overlay: true, continuous_backend: 'wgc', capability: '' }),
      preview_rgba: () => previewBytes(1000, 500),
      accessibility_trusted: () => true,
      record_front_stage: () => null,
      add_rectangle: () => null,
      replace_rectangles: () => null,
      copy_current: () => null,
      close_long_edit: () => null,
    },
  });
  host.install();
  shown = render(<CaptureView editor modes={modes} />);
  return host;
}

const calls = (host: FakeBridge, command: string) => host.calls.filter((call) => call.command === command);
const stage = () => shown!.container.querySelector('.stage')!;
const button = (label: string) => shown!.container.querySelector<HTMLButtonElement>(`.toolbar button[aria-label="${label}"]`)!;

async function mouse(type: string, x: number, y: number): Promise<void> {
  await act(async () => {
    stage().dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
    await settle();
  });
}

function key(init: KeyboardEventInit): void {
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
  });
}

describe('the markup editor in the capture view', () => {
  it('draws a rectangle with the toolbar\'s tool, undoes it in the host, and starts afresh with a new capture', async () => {
    const modes = createModeStore();
    const host = open(modes);
    await waitFor(() => shown!.container.querySelector('.toolbar') !== null);
    act(() => button('Rectangle').click());
    expect(modes.read(markupMode).tool).toBe('rect');
    expect(shown!.container.querySelector('.colors')).not.toBeNull();
    expect(stage().className).toContain('marking');

    await mouse('mousedown', 100, 100);
    await mouse('mousemove', 150, 140);
    await mouse('mousemove', 200, 180);
    await mouse('mouseup', 200, 180);
    await waitFor(() => calls(host, 'add_rectangle').length === 1);
    expect(calls(host, 'add_rectangle')[0]!.args).toMatchObject({ x: 100, y: 100, width: 100, height: 80, color: 'e15a4a', shape: 'rect' });
    await waitFor(() => shown!.container.querySelector('.markup .grip') !== null);
    expect(modes.read(markupMode).canUndo).toBe(true);
    expect(button('Undo').disabled).toBe(false);

    key({ key: 'z', ctrlKey: true });
    await waitFor(() => calls(host, 'replace_rectangles').length === 1);
    expect(calls(host, 'replace_rectangles')[0]!.args).toMatchObject({ marks: [], reason: 'undo', stageWidth: 1000, stageHeight: 500 });
    expect(shown!.container.querySelector('.markup')).toBeNull();

    key({ key: 'y', ctrlKey: true });
    await waitFor(() => calls(host, 'replace_rectangles').length === 2);
    expect((calls(host, 'replace_rectangles')[1]!.args.marks as unknown[]).length).toBe(1);

    await act(async () => {
      host.deliver('capture-began', 6);
      await settle();
    });
    expect(modes.read(markupMode)).toMatchObject({ tool: null, canUndo: false, canRedo: false });
    expect(shown!.container.querySelector('.markup')).toBeNull();
  });

  it('sends the marks before copying, and deletes the selected shape with Backspace', async () => {
    const modes = createModeStore();
    const host = open(modes);
    await waitFor(() => shown!.container.querySelector('.toolbar') !== null);
    act(() => button('Rectangle').click());
    await mouse('mousedown', 300, 100);
    await mouse('mousemove', 400, 200);
    await mouse('mouseup', 400, 200);
    await waitFor(() => calls(host, 'add_rectangle').length === 1);
    key({ key: 'Backspace' });
    await waitFor(() => calls(host, 'replace_rectangles').length === 1);
    expect(calls(host, 'replace_rectangles')[0]!.args).toMatchObject({ marks: [], reason: 'draw' });
    act(() => button('Copy').click());
    await waitFor(() => calls(host, 'copy_current').length === 1);
    const order = host.calls.map((call) => call.command).filter((command) => command === 'replace_rectangles' || command === 'copy_current');
    expect(order.slice(-2)).toEqual(['replace_rectangles', 'copy_current']);
  });

  it('copies a rectangle whose release the page has not seen yet when Enter comes', async () => {
    const modes = createModeStore();
    const host = open(modes);
    await waitFor(() => shown!.container.querySelector('.toolbar') !== null);
    act(() => button('Rectangle').click());
    await mouse('mousedown', 100, 100);
    await mouse('mousemove', 200, 180);
    key({ key: 'Enter' });
    await waitFor(() => calls(host, 'copy_current').length === 1);
    const before = host.calls.slice(0, host.calls.findIndex((call) => call.command === 'copy_current'));
    const added =
      before.some((call) => call.command === 'add_rectangle') ||
      before.some((call) => call.command === 'replace_rectangles' && (call.args.marks as unknown[]).length === 1);
    expect(added).toBe(true);
  });

  it('shows the key hints of a line being drawn point by point, and Backspace takes its only point back', async () => {
    const modes = createModeStore();
    const host = open(modes);
    await waitFor(() => shown!.container.querySelector('.toolbar') !== null);
    act(() => button('Line and arrow').click());
    await mouse('mousedown', 100, 100);
    await mouse('mouseup', 100, 100);
    expect(modes.read(markupMode).lineInProgress).toBe(true);
    await waitFor(() => shown!.container.querySelector('.long-edit-hint')?.textContent?.includes('45°') === true);
    key({ key: 'Backspace' });
    expect(modes.read(markupMode).lineInProgress).toBe(false);
    await act(settle);
    expect(calls(host, 'close_long_edit')).toHaveLength(0);
  });

  // The keys reach the element that has the focus, as in the web view; a press on a control focuses it.
  function keyAtFocus(init: KeyboardEventInit): boolean {
    let went = true;
    act(() => {
      went = (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
    });
    return went;
  }
  const control = (selector: string) => shown!.container.querySelector<HTMLInputElement>(`.colors ${selector}`)!;
  function pressControl(element: HTMLInputElement): void {
    act(() => {
      element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
      element.focus();
    });
  }
  function setValue(element: HTMLInputElement, value: string, events: readonly string[]): void {
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(element, value);
      for (const type of events) element.dispatchEvent(new Event(type, { bubbles: true }));
    });
  }
  async function drawRectangle(host: FakeBridge, count: number): Promise<void> {
    await mouse('mousedown', 300, 100);
    await mouse('mousemove', 400, 200);
    await mouse('mouseup', 400, 200);
    await waitFor(() => calls(host, 'add_rectangle').length + calls(host, 'replace_rectangles').length >= count);
  }
  const undone = (host: FakeBridge) => calls(host, 'replace_rectangles').filter((call) => call.args.reason === 'undo').length;

  const touches: { name: string; tool: string; touch(): void }[] = [
    {
      name: 'the thickness slider let go',
      tool: 'Rectangle',
      touch: () => {
        const slider = control('input[type="range"][aria-label="Thickness"]');
        pressControl(slider);
        setValue(slider, '12', ['input', 'change']);
        act(() => slider.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0 })));
      },
    },
    {
      name: 'the thickness field left with Enter',
      tool: 'Rectangle',
      touch: () => {
        const field = control('input[type="number"][aria-label="Thickness in pixels"]');
        pressControl(field);
        // Typing keeps its own keys: no key of the capture acts while the field is being edited.
        expect(keyAtFocus({ key: '1' })).toBe(true);
        setValue(field, '1', ['input']);
        expect(keyAtFocus({ key: 'Backspace' })).toBe(true);
        expect(keyAtFocus({ key: 'z', ctrlKey: true })).toBe(true);
        setValue(field, '12', ['input']);
        expect(document.activeElement).toBe(field);
        keyAtFocus({ key: 'Enter' });
      },
    },
    {
      name: 'the eraser\'s "Original image" ticked',
      tool: 'Eraser',
      touch: () => {
        const box = control('input[type="checkbox"]');
        pressControl(box);
        act(() => box.click());
      },
    },
  ];

  it.each(touches)('gives the capture its keys back once $name', async ({ tool, touch }) => {
    const modes = createModeStore();
    const host = open(modes);
    await waitFor(() => shown!.container.querySelector('.toolbar') !== null);
    act(() => button('Rectangle').click());
    await drawRectangle(host, 1);
    if (tool !== 'Rectangle') act(() => button(tool).click());
    touch();
    await act(settle);
    expect(calls(host, 'copy_current')).toHaveLength(0);
    expect(undone(host)).toBe(0);
    expect(document.activeElement?.tagName).not.toBe('INPUT');
    expect(keyAtFocus({ key: 'z', ctrlKey: true })).toBe(false);
    await waitFor(() => undone(host) === 1);
    keyAtFocus({ key: 'Enter' });
    await waitFor(() => calls(host, 'copy_current').length === 1);
  });

  it('gives the capture its keys back from a control still being set once the picture is pressed', async () => {
    const modes = createModeStore();
    const host = open(modes);
    await waitFor(() => shown!.container.querySelector('.toolbar') !== null);
    act(() => button('Rectangle').click());
    const field = control('input[type="number"][aria-label="Thickness in pixels"]');
    pressControl(field);
    setValue(field, '1', ['input']);
    await drawRectangle(host, 1);
    expect(document.activeElement).not.toBe(field);
    expect(keyAtFocus({ key: 'Backspace' })).toBe(false);
    await waitFor(() => calls(host, 'replace_rectangles').some((call) => (call.args.marks as unknown[]).length === 0));
    expect(keyAtFocus({ key: 'z', ctrlKey: true })).toBe(false);
    await waitFor(() => undone(host) === 1);
  });
});
