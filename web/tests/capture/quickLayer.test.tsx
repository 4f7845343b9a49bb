import { createRef } from 'react';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { QuickLayer, layerSelectionText } from '../../views/capture/textPanel/QuickLayer';
import { caretX, nearestLine, type LineBox } from '../../views/capture/textPanel/layerSelection';
import type { OcrLine } from '../../views/capture/textPanel/recognitionLogic';
import { render, type Rendered } from '../support/render';

describe('the quick layer\'s nearest line', () => {
  const box = (left: number, top: number, width: number, height: number): LineBox => ({ left, top, width, height });
  // Two lines: a short one at the top left, a long one lower down.
  const lines = [box(0, 0, 100, 20), box(0, 60, 400, 20)];

  it.each([
    ['inside the first line', 50, 10, 0],
    ['inside the second line', 300, 70, 1],
    ['just above the second line', 50, 45, 1],
    ['just below the first line', 50, 35, 0],
    // 150 px right of the first line, 50 px above the second: the second, by plain distance (150 vs
    // 50) and with the vertical part counted twice (150 vs 100)...
    ['far right of the first line', 250, 10, 1],
    // ...but 60 px to the right of the first line and 40 px above the second, the doubled vertical
    // distance (80) loses to the horizontal one (60), where plain distance would pick the second.
    ['right of the first line, above the second', 160, 20, 0],
  ])('%s', (_name, x, y, expected) => {
    expect(nearestLine(lines, x, y)).toBe(expected);
  });

  it('has no line without boxes, and clamps the caret half a pixel inside the box', () => {
    expect(nearestLine([], 0, 0)).toBe(-1);
    expect(caretX(box(10, 0, 100, 20), 0)).toBe(10.5);
    expect(caretX(box(10, 0, 100, 20), 500)).toBe(109.5);
    expect(caretX(box(10, 0, 100, 20), 40)).toBe(40);
    expect(caretX(box(10, 0, 0.5, 20), 40)).toBe(10.25);
  });
});

describe('selecting on the quick layer', () => {
  const region = { x: 0, y: 0, width: 400, height: 100 };
  const lines: OcrLine[] = [
    { text: 'first line', confidence: 1, x: 0, y: 0, width: 0.25, height: 0.2 },
    { text: 'second line here', confidence: 1, x: 0, y: 0.6, width: 1, height: 0.2 },
  ];
  let shown: Rendered | undefined;
  afterEach(() => {
    shown?.unmount();
    shown = undefined;
    window.getSelection()?.removeAllRanges();
    vi.restoreAllMocks();
    delete (document as { caretRangeFromPoint?: unknown }).caretRangeFromPoint;
  });

  // jsdom lays nothing out: each line's box is its style box, the layer sitting at the window's corner.
  function showLayer(): HTMLDivElement {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const s = this.style;
      return new DOMRect(parseFloat(s.left) || 0, parseFloat(s.top) || 0, parseFloat(s.width) || 0, parseFloat(s.height) || 0);
    });
    const layer = createRef<HTMLDivElement>();
    shown = render(<QuickLayer lines={lines} region={region} layerRef={layer} />);
    return layer.current!;
  }
  const textOf = (layer: HTMLElement, index: number): Text =>
    layer.querySelectorAll('.ocr-line span')[index]!.firstChild as Text;
  // The platform's caret: one character per 10 px from the line's left edge.
  function caretsByPosition(layer: HTMLElement): void {
    (document as { caretRangeFromPoint?: unknown }).caretRangeFromPoint = (x: number, y: number) => {
      const index = y < 50 ? 0 : 1;
      const text = textOf(layer, index);
      const range = document.createRange();
      range.setStart(text, Math.min(Math.round(x / 10), text.length));
      return range;
    };
  }
  function mouse(target: EventTarget, type: string, x: number, y: number, init: MouseEventInit = {}): MouseEvent {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, ...init });
    act(() => {
      target.dispatchEvent(event);
    });
    return event;
  }
  const selected = (layer: HTMLElement): string | null => layerSelectionText(layer, window.getSelection());

  it('puts the caret in the nearest line on a press and follows the drag anywhere in the window', () => {
    const layer = showLayer();
    caretsByPosition(layer);
    // Pressed in the gap, nearer the second line (vertical distance counted twice), at x 70.
    const press = mouse(layer, 'mousedown', 70, 52, { detail: 1 });
    expect(press.defaultPrevented).toBe(true);
    const selection = window.getSelection()!;
    expect(selection.isCollapsed).toBe(true);
    expect(selection.anchorNode).toBe(textOf(layer, 1));
    expect(selection.anchorOffset).toBe(7);
    // Dragged past the layer's right edge: the caret clamps to the line's end.
    mouse(window, 'mousemove', 900, 75);
    expect(selected(layer)).toBe('line here');
    mouse(window, 'mouseup', 900, 75);
    mouse(window, 'mousemove', 20, 75);
    expect(selected(layer)).toBe('line here');
  });

  it('extends across lines, selecting the touched part of each', () => {
    const layer = showLayer();
    caretsByPosition(layer);
    mouse(layer, 'mousedown', 60, 10, { detail: 1 });
    mouse(window, 'mousemove', 60, 70);
    expect(selected(layer)).toBe('line\nsecond');
  });

  it('falls back to the line\'s start or end where the platform gives no caret in its text', () => {
    const layer = showLayer();
    mouse(layer, 'mousedown', 30, 10, { detail: 1 });
    expect(window.getSelection()!.anchorOffset).toBe(0);
    mouse(window, 'mouseup', 30, 10);
    mouse(layer, 'mousedown', 80, 10, { detail: 1 });
    expect(window.getSelection()!.anchorNode).toBe(textOf(layer, 0));
    expect(window.getSelection()!.anchorOffset).toBe('first line'.length);
    mouse(window, 'mouseup', 80, 10);
    // A place on the line's own box, before its text, is not a caret in the text.
    (document as { caretRangeFromPoint?: unknown }).caretRangeFromPoint = () => {
      const range = document.createRange();
      range.setStart(layer.querySelector('.ocr-line')!, 0);
      return range;
    };
    mouse(layer, 'mousedown', 95, 10, { detail: 1 });
    expect(window.getSelection()!.anchorNode).toBe(textOf(layer, 0));
    expect(window.getSelection()!.anchorOffset).toBe('first line'.length);
  });

  it('selects the line on a double click and everything on a triple click; other buttons select nothing', () => {
    const layer = showLayer();
    mouse(layer, 'mousedown', 300, 90, { detail: 2 });
    expect(selected(layer)).toBe('second line here');
    mouse(layer, 'mousedown', 300, 90, { detail: 3 });
    expect(selected(layer)).toBe('first line\nsecond line here');
    window.getSelection()?.removeAllRanges();
    const right = mouse(layer, 'mousedown', 30, 10, { button: 2, detail: 1 });
    expect(right.defaultPrevented).toBe(false);
    expect(window.getSelection()!.rangeCount).toBe(0);
  });
});
