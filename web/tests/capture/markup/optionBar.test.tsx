import { act, useSyncExternalStore, type ReactElement } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { MarkupEditor, type EditorEnv } from '../../../views/capture/markup/editor';
import { OptionBar } from '../../../views/capture/markup/OptionBar';
import { Restyler } from '../../../views/capture/markup/restyle';
import { ToolHandlers } from '../../../views/capture/markup/tools';
import type { MarkupTool, PageMark, ToolOptions } from '../../../views/capture/markup/types';
import '../../../views/capture/markup/texts';
import { render, type Rendered } from '../../support/render';
import { FakeClock } from './fakes';

let shown: Rendered | null = null;
afterEach(() => {
  shown?.unmount();
  shown = null;
});

function Bar({ editor, restyler, recording }: { editor: MarkupEditor; restyler: Restyler; recording: boolean }): ReactElement | null {
  const state = useSyncExternalStore(editor.subscribe, editor.snapshot);
  return (
    <div className="stage">
      <OptionBar editor={editor} restyler={restyler} state={state} left={0} top={0} windowTop={100} menuBounds={{ left: 0, top: 0, right: 1920, bottom: 1080 }} recording={recording} />
    </div>
  );
}

function openBar(tool: MarkupTool, options: Partial<ToolOptions> = {}, marks: PageMark[] = [], recording = false) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const env: EditorEnv = {
    stage: () => ({ width: 800, height: 600, boundsWidth: 800, boundsHeight: 600, scale: 1 }),
    selection: () => ({ x: 0, y: 0, width: 400, height: 300 }),
    recording: () => recording,
    openCallout: () => null,
    report: () => undefined,
    marksSent: () => undefined,
    focusWindow: () => undefined,
  };
  const editor = new MarkupEditor(env, (command, args) => {
    calls.push({ command, args });
    return Promise.resolve(null);
  }, new FakeClock());
  const restyler = new Restyler(editor, new ToolHandlers(editor));
  editor.setMarks(marks);
  editor.chooseTool(tool);
  editor.setOptions(options);
  shown = render(<Bar editor={editor} restyler={restyler} recording={recording} />);
  const root = shown.container;
  return {
    editor,
    root,
    range: (label: string) => root.querySelector<HTMLInputElement>(`input[type=range][aria-label="${label}"]`),
    combo: (label: string) => root.querySelector<HTMLButtonElement>(`.combo-trigger[aria-label^="${label},"]`),
    click: (element: Element | null) => act(() => (element as HTMLElement).click()),
  };
}

const shape = (patch: Partial<Extract<PageMark, { kind: 'shape' }>>): PageMark => ({
  kind: 'shape',
  marker: false,
  x: 0,
  y: 0,
  width: 50,
  height: 50,
  color: 'e15a4a',
  stroke: 2,
  shape: 'rect',
  line: 'solid',
  radius: 0,
  fill: 'none',
  rotation: 0,
  ...patch,
});

describe('pen bar', () => {
  it.each([
    ['pen', false, true, false],
    ['highlight', false, false, true],
    ['box', true, false, true],
  ] as const)('with kind %s: thickness disabled %s, line style shown %s, blend shown %s', (penKind, disabled, line, blend) => {
    const bar = openBar('pen', { penKind });
    expect(bar.range('Thickness')!.disabled).toBe(disabled);
    expect(bar.combo('Line style') !== null).toBe(line);
    expect(bar.combo('Blend') !== null).toBe(blend);
  });

  it('offers the highlighter palette for the highlighter', () => {
    const bar = openBar('pen', { penKind: 'highlight' });
    expect([...bar.root.querySelectorAll('.swatch')].map((swatch) => swatch.getAttribute('aria-label'))).toEqual(['Yellow', 'Green', 'Pink', 'Orange', 'Cyan']);
  });
});

describe('shape bar', () => {
  it.each([
    ['a selected ellipse', { shapeKind: 'rect' }, [shape({ shape: 'ellipse' })], true],
    ['a selected rectangle', { shapeKind: 'ellipse' }, [shape({})], false],
    ['no shape and the ellipse kind', { shapeKind: 'ellipse' }, [], true],
    ['no shape and the rectangle kind', { shapeKind: 'rect' }, [], false],
  ] as const)('disables the corner radius for %s: %s', (_name, options, marks, disabled) => {
    const bar = openBar('rect', options, [...marks]);
    expect(bar.range('Corner radius')!.disabled).toBe(disabled);
  });

  it('names the Shift key in the ellipse tooltip and opens one menu at a time', () => {
    const bar = openBar('rect');
    expect(bar.root.querySelector('[aria-label="Ellipse"]')!.getAttribute('title')).toBe('Ellipse. Hold Shift for a circle.');
    bar.click(bar.combo('Line style'));
    bar.click(bar.combo('Fill'));
    expect(bar.root.querySelectorAll('.combo-menu')).toHaveLength(1);
    expect(bar.editor.snapshot().openMenu).toBe('fill');
    bar.click(bar.root.querySelector('.combo-menu [role=option]:nth-child(2)'));
    expect(bar.editor.snapshot()).toMatchObject({ openMenu: null, options: { shapeFill: 'solid' } });
  });
});

describe('line bar', () => {
  it('hides the head pickers while the arrow is off and shows the kept heads again', () => {
    const bar = openBar('arrow', { startHead: 'dot' });
    expect(bar.combo('Start arrow')).not.toBeNull();
    bar.click(bar.root.querySelector('[role=switch]'));
    expect(bar.combo('Start arrow')).toBeNull();
    bar.click(bar.root.querySelector('[role=switch]'));
    expect(bar.combo('Start arrow')!.getAttribute('aria-label')).toBe('Start arrow, Dot');
    expect(bar.combo('Start arrow')!.getAttribute('title')).toBe('Start arrow: Dot');
  });
});

describe('erase, step, text and cover bars', () => {
  it.each([
    [false, true],
    [true, false],
  ])('in recording mode %s the original-image box shows: %s', (recording, shows) => {
    const bar = openBar('erase', {}, [], recording);
    expect(bar.root.querySelector('.check') !== null).toBe(shows);
  });

  it('reads the step series as written in every language', () => {
    const bar = openBar('step');
    bar.click(bar.combo('Sequence'));
    expect([...bar.root.querySelectorAll('.combo-menu [role=option]')].map((entry) => entry.textContent)).toEqual(['1, 2, 3', 'I, II, III', 'A, B, C', 'a, b, c']);
  });

  it('shows the list\'s watermark when the watermark kind is chosen', () => {
    const watermark: PageMark = { kind: 'watermark', text: 'Draft', size: 30, font: 'serif', color: '1c1c1e', opacity: 60, place: 'se' };
    const bar = openBar('text', {}, [watermark]);
    bar.click(bar.combo('Type'));
    bar.click(bar.root.querySelectorAll('.combo-menu [role=option]')[1]!);
    expect(bar.root.querySelector<HTMLInputElement>('.watermark-input')!.value).toBe('Draft');
    expect(bar.combo('Font')!.getAttribute('aria-label')).toBe('Font, Serif');
    expect(bar.range('Opacity')!.value).toBe('60');
    expect(bar.editor.options).toMatchObject({ watermarkText: 'Draft', textSize: 30, place: 'se' });
  });

  it('shows the last rectangle cover and sends the blur radius when blur is picked', () => {
    const cover: PageMark = { kind: 'cover', x: 0, y: 0, width: 40, height: 40, mode: 'mosaic', amount: 20, color: 'e15a4a', shape: 'rect', grain: 12, points: [] };
    const bar = openBar('cover', {}, [cover]);
    expect(bar.range('Grain')!.value).toBe('20');
    bar.click(bar.combo('Type'));
    bar.click(bar.root.querySelectorAll('.combo-menu [role=option]')[1]!);
    expect(bar.editor.marks[0]).toMatchObject({ mode: 'blur', amount: 8 });
  });
});

describe('number fields', () => {
  // Types the field's successive contents as the browser reports them ("-" alone reads as empty).
  function type(input: HTMLInputElement, texts: string[]): string[] {
    const shown: string[] = [];
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    for (const text of texts) {
      act(() => {
        input.focus();
        setter.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      shown.push(input.value);
    }
    return shown;
  }
  const number = (root: HTMLElement, label: string) => root.querySelector<HTMLInputElement>(`input[type=number][aria-label="${label}"]`)!;

  it.each([
    ['text size', 'text', {}, 'Size in pixels', ['1', '12'], 'textSize', 12],
    ['shadow offset', 'text', { textShadow: true }, 'Shadow X in pixels', ['', '-5'], 'shadowX', -5],
    ['mosaic block', 'cover', {}, 'Grain', ['1', '12'], 'mosaicBlock', 12],
  ] as const)('keeps a %s as typed while the field has focus', (_, tool, options, label, texts, option, value) => {
    const bar = openBar(tool, options);
    expect(type(number(bar.root, label), [...texts])).toEqual(texts);
    expect(bar.editor.options[option]).toBe(value);
  });

  it('brings what was typed into the range when the field is left or Enter is pressed', () => {
    const bar = openBar('text');
    const field = number(bar.root, 'Size in pixels');
    type(field, ['3']);
    act(() => field.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect([field.value, bar.editor.options.textSize]).toEqual(['5', 5]);
    type(field, ['90']);
    act(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect([field.value, bar.editor.options.textSize]).toEqual(['72', 72]);
  });
});
