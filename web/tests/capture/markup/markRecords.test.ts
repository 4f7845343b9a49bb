// What the page's conversion sends for one mark of every kind, and for a mark of every word its option
// bars offer, kept in files the host's test reads (tests/marks/mark_record_test.cpp feeds each record
// to the host's reader and draws it). A key or word the page renames changes a file, which fails here;
// one the host renames fails the host's reading of the file.

import { afterEach, beforeEach, expect, it } from 'vitest';
import { setCanvasFactory, type CanvasFactory } from '../../../views/capture/markup/canvases';
import { convertMark, type ConvertContext } from '../../../views/capture/markup/convert';
import {
  newBrushCover,
  newCoverRect,
  newEraseBrush,
  newEraseRect,
  newHighlightBox,
  newLine,
  newPen,
  newShape,
  newStep,
  newText,
  newWatermark,
} from '../../../views/capture/markup/constructors';
import { valueLists, type ListEntry } from '../../../views/capture/markup/palettes';
import { defaultToolOptions, type PageMark } from '../../../views/capture/markup/types';
import { valueSets } from '../../../runtime/contract.gen';
import { fakeCanvasFactory } from './fakes';

const o = defaultToolOptions;
const context: ConvertContext = { scale: 2, selection: { x: 10, y: 20, width: 300, height: 200 }, stageWidth: 800, stageHeight: 600 };
const path = [{ x: 10, y: 12 }, { x: 40, y: 30 }];
let previous: CanvasFactory;

beforeEach(() => {
  previous = setCanvasFactory(fakeCanvasFactory().factory);
});
afterEach(() => {
  setCanvasFactory(previous);
});

it('converts one mark of every kind into the records the host reads', async () => {
  const marks: Record<string, PageMark> = {
    shape: newShape({ x: 1, y: 2, width: 30, height: 40 }, 'ellipse', o),
    highlightBox: newHighlightBox({ x: 1, y: 2, width: 30, height: 40 }, o),
    pen: newPen(path, o),
    line: newLine(path, o),
    eraseRect: newEraseRect({ x: 3, y: 4, width: 20, height: 10 }, true),
    eraseBrush: newEraseBrush(path, false, o),
    step: { ...newStep({ x: 50, y: 60 }, [], o), callout: 'Open here' },
    text: { ...newText({ x: 30, y: 40 }, o), text: 'Hi', shadow: true },
    watermark: newWatermark({ ...o, watermarkText: 'Draft' }),
    coverRect: newCoverRect({ x: 5, y: 6, width: 40, height: 30 }, o),
    coverBrush: newBrushCover(path, o),
  };
  const records = Object.fromEntries(Object.entries(marks).map(([name, mark]) => [name, convertMark(mark, context)]));
  // A raster's text is kept short: the host reads its type and length here, not its pixels.
  const shortened = (_key: string, value: unknown) =>
    typeof value === 'string' && value.length > 64 ? `${value.slice(0, 16)}...(${value.length} characters)` : value;
  await expect(`${JSON.stringify(records, shortened, 2)}\n`).toMatchFileSnapshot('../../../../tests/fixtures/marks/page_records.json');
});

it('converts a mark of every word the option bars offer into the records the host reads', async () => {
  const words = <T extends string>(list: readonly ListEntry<T>[]): T[] => list.map((entry) => entry.id);
  const box = { x: 1, y: 2, width: 30, height: 40 };
  const at = { x: 50, y: 60 };
  const marks: PageMark[] = [
    ...valueSets.ShapeKind.map((kind) => newShape(box, kind, o)),
    ...words(valueLists.line).flatMap((line) => [
      newShape(box, 'rect', { ...o, shapeLine: line }),
      newPen(path, { ...o, penLine: line }),
      newLine(path, { ...o, lineStyle: line }),
    ]),
    ...words(valueLists.fill).map((fill) => newShape(box, 'rect', { ...o, shapeFill: fill })),
    ...words(valueLists.blend).flatMap((blend) => [
      newPen(path, { ...o, penKind: 'highlight', blend }),
      newHighlightBox(box, { ...o, blend }),
    ]),
    ...words(valueLists.mode).map((lineMode) => newLine(path, { ...o, lineMode })),
    ...words(valueLists.head).map((head) => newLine(path, { ...o, startHead: head, endHead: head })),
    ...words(valueLists.face).map((stepFace) => newStep(at, [], { ...o, stepFace })),
    ...words(valueLists.series).map((stepSeries) => newStep(at, [], { ...o, stepSeries })),
    ...words(valueLists.cover).map((coverMode) => newCoverRect(box, { ...o, coverMode })),
    newBrushCover(path, o),
    newEraseRect(box, false),
    newEraseBrush(path, false, o),
  ];
  const records = marks.flatMap((mark) => convertMark(mark, context));
  const lines = records.map((record) => `  ${JSON.stringify(record)}`);
  await expect(`[\n${lines.join(',\n')}\n]\n`).toMatchFileSnapshot('../../../../tests/fixtures/marks/page_words.json');
});
