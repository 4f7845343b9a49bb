import { act, useSyncExternalStore, type ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setCanvasFactory } from '../../../views/capture/markup/canvases';
import { newBrushCover, newCoverRect, newPen, newStep, newText, newWatermark } from '../../../views/capture/markup/constructors';
import { MarkupEditor, type EditorSnapshot } from '../../../views/capture/markup/editor';
import { MaskCache } from '../../../views/capture/markup/eraseMasks';
import { MarkLayers, type LayerActions } from '../../../views/capture/markup/MarkLayers';
import { defaultToolOptions, type PageMark } from '../../../views/capture/markup/types';
import { render, type Rendered } from '../../support/render';
import { fakeCanvasFactory, fontSize, installPixelCanvases } from './fakes';

const selection = { x: 0, y: 0, width: 400, height: 300 };
const o = defaultToolOptions;
const noActions = new Proxy({}, { get: () => () => undefined }) as LayerActions;

let shown: Rendered | undefined;
beforeEach(() => setCanvasFactory(fakeCanvasFactory().factory));
afterEach(() => {
  shown?.unmount();
  shown = undefined;
});

/** The preview picture of a stage of 800 units at `scale` image pixels per unit. */
function pictureAt(scale: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = 800 * scale;
  canvas.height = 600 * scale;
  return canvas;
}

function show(marks: PageMark[], patch: Partial<EditorSnapshot> = {}, picture: HTMLCanvasElement | null = null): HTMLElement {
  const editor = new MarkupEditor(
    {
      stage: () => null,
      selection: () => selection,
      recording: () => false,
      openCallout: () => null,
      report: () => undefined,
      marksSent: () => undefined,
      focusWindow: () => undefined,
    },
    async () => null,
  );
  editor.setMarks(marks);
  editor.update(patch);
  shown = render(
    <MarkLayers
      state={editor.snapshot()}
      selection={selection}
      stage={{ width: 800, height: 600 }}
      picture={picture}
      masks={new MaskCache()}
      fillPatches={[]}
      filling={false}
      hidden={false}
      actions={noActions}
    />,
  );
  return shown.container;
}

const z = (root: HTMLElement, selector: string): string => root.querySelector<HTMLElement>(selector)!.style.zIndex;

describe('mark layers', () => {
  it('stack every kind of mark in list order, as the copy draws them', () => {
    const root = show([
      { ...newText({ x: 10, y: 10 }, o), text: 'hidden' },
      newCoverRect({ x: 0, y: 0, width: 200, height: 100 }, o),
      { ...newStep({ x: 50, y: 50 }, [], o), callout: 'note' },
      newWatermark(o, { text: 'draft', place: 'nw' }),
    ]);
    expect([z(root, '.text-note'), z(root, '.cover'), z(root, '.step-badge'), z(root, '.step-callout'), z(root, '.watermark')]).toEqual([
      '2',
      '3',
      '4',
      '4',
      '5',
    ]);
  });

  it.each([
    // The badge's radius, or the plain label's half width of 8 for one digit at size 28, then the gap of 6.
    ['fill', 'calc(50% + 20px)'],
    ['plain', 'calc(50% + 14px)'],
  ] as const)('starts the arrow of a %s step where the copy does', (face, left) => {
    const root = show([{ ...newStep({ x: 50, y: 50 }, [], o), face, arrow: true }]);
    expect(root.querySelector<HTMLElement>('.step-arrow')!.style.left).toBe(left);
  });

  it('sizes the text being edited from its measured widest line, wide glyphs included', () => {
    // Wide letters and Chinese take a whole em, everything else half of one.
    const measuring = fakeCanvasFactory().factory;
    setCanvasFactory((width, height) => {
      const canvas = measuring(width, height)!;
      const context = canvas.context;
      const measure = (text: string) => ({
        width: [...text].reduce((sum, c) => sum + (/[WM\u4e00-\u9fff]/.test(c) ? 1 : 0.5), 0) * fontSize(String(context.font)),
      });
      return { ...canvas, context: new Proxy(context, { get: (target, key) => (key === 'measureText' ? measure : Reflect.get(target, key)) }) };
    });
    const text = { ...newText({ x: 10, y: 10 }, o), size: 20, text: 'WWWWWWWWWWWW MMMM\n中文' };
    const root = show([text], { editingText: 0, tool: 'text' });
    // Twelve Ws, a blank and four Ms at 20 px: 330 px, and 2 more.
    expect(root.querySelector<HTMLTextAreaElement>('.text-note textarea')!.style.width).toBe('332px');
  });

  it('redraws no cover preview when only the pointer moves', () => {
    const canvases = installPixelCanvases();
    try {
      const editor = new MarkupEditor(
        {
          stage: () => null,
          selection: () => selection,
          recording: () => false,
          openCallout: () => null,
          report: () => undefined,
          marksSent: () => undefined,
          focusWindow: () => undefined,
        },
        async () => null,
      );
      editor.setMarks([
        newCoverRect({ x: 0, y: 0, width: 100, height: 80 }, o),
        newStep({ x: 150, y: 50 }, [], o),
        newCoverRect({ x: 120, y: 0, width: 100, height: 80 }, { ...o, coverMode: 'blur' }),
        newBrushCover([{ x: 20, y: 200 }, { x: 200, y: 220 }], o),
      ]);
      const picture = document.createElement('canvas');
      picture.width = 800;
      picture.height = 600;
      function Live(): ReactElement {
        const state = useSyncExternalStore(editor.subscribe, editor.snapshot);
        return (
          <MarkLayers
            state={state}
            selection={{ ...selection }}
            stage={{ width: 400, height: 300 }}
            picture={picture}
            masks={new MaskCache()}
            fillPatches={[]}
            filling={false}
            hidden={false}
            actions={noActions}
          />
        );
      }
      shown = render(<Live />);
      const drawn = canvases.work.reads;
      expect(drawn).toBeGreaterThan(0);
      act(() => editor.update({ pointer: { x: 30, y: 30 } }));
      act(() => editor.update({ pointer: { x: 31, y: 30 } }));
      expect(canvases.work.reads).toBe(drawn);
      // A change to a mark under the later covers redraws them.
      act(() => editor.replaceAt(1, { ...(editor.marks[1] as ReturnType<typeof newStep>), n: 5 }));
      expect(canvases.work.reads).toBeGreaterThan(drawn);
    } finally {
      canvases.restore();
    }
  });

  // The copy's sizes in pixels (three times the stroke's width in pixels and at least 12; a label 7 glyph
  // cells tall, a cell being 0.62 of the badge over 7 or 0.72 of it over 6 a character less one, and at
  // least a pixel), over the scale: the page shows them in stage units.
  it.each([
    { scale: 1, stroke: 2, band: 12 },
    { scale: 2, stroke: 2, band: 6 },
    { scale: 2, stroke: 6, band: 18 },
    { scale: 1.5, stroke: 3, band: 10 },
  ])('draws a highlighter stroke of $stroke at scale $scale as a band of $band units, as the copy has it', ({ scale, stroke, band }) => {
    const root = show([{ ...newPen([{ x: 10, y: 10 }, { x: 90, y: 10 }], o), highlight: true, stroke }], {}, pictureAt(scale));
    expect(Number(root.querySelector('.pen-stroke path')!.getAttribute('stroke-width'))).toBeCloseTo(band, 6);
  });

  it.each([
    { scale: 1, size: 28, n: 7, series: 'decimal', figures: 17.36 },
    { scale: 2, size: 28, n: 7, series: 'decimal', figures: 17.36 },
    { scale: 2, size: 28, n: 12, series: 'decimal', figures: (7 * (0.72 * 56)) / 11 / 2 },
    { scale: 1, size: 40, n: 9, series: 'roman', figures: (7 * (0.72 * 40)) / 11 },
    { scale: 1, size: 2, n: 3, series: 'decimal', figures: 7 },
  ] as const)('sizes the label of step $n ($series, size $size) at scale $scale as tall as the copy\'s glyphs', ({ scale, size, n, series, figures }) => {
    const root = show([{ ...newStep({ x: 100, y: 100 }, [], o), n, series, size }], {}, pictureAt(scale));
    const font = parseFloat(root.querySelector<HTMLElement>('.step-badge')!.style.fontSize);
    expect(font * 0.72).toBeCloseTo(figures, 6);
  });
});
