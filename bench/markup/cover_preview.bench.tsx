// What one pointer move costs the page while covers are on a 4K selection: the stage's layers are
// rendered again and every cover preview whose inputs changed redraws the picture under it. The
// reference, in the same run, is the same move over a stage with no marks. The pixel work is the
// page's own (mosaic, blur, brush mosaic over real memory); the canvas copies of the browser are
// left out, so a browser adds a little to both figures. Run from web/:
//
//   npx vitest bench --run --config ../bench/markup/vitest.config.ts

import { act, useSyncExternalStore, type ReactElement } from 'react';
import { bench, describe } from 'vitest';
import { newBrushCover, newCoverRect, newStep } from '../../web/views/capture/markup/constructors';
import { MarkupEditor } from '../../web/views/capture/markup/editor';
import { MaskCache } from '../../web/views/capture/markup/eraseMasks';
import { MarkLayers, type LayerActions } from '../../web/views/capture/markup/MarkLayers';
import { defaultToolOptions, type PageMark } from '../../web/views/capture/markup/types';
import { installPixelCanvases } from '../../web/tests/capture/markup/fakes';
import { render } from '../../web/tests/support/render';

// A 3840 x 2160 picture shown on a 1920 x 1080 stage, the whole of it selected.
const stage = { width: 1920, height: 1080 };
const selection = { x: 0, y: 0, ...stage };
const o = defaultToolOptions;
const noActions = new Proxy({}, { get: () => () => undefined }) as LayerActions;

installPixelCanvases();
const picture = document.createElement('canvas');
picture.width = 3840;
picture.height = 2160;

function stageWith(marks: PageMark[]): () => void {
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
  editor.chooseTool('cover');
  function Live(): ReactElement {
    const state = useSyncExternalStore(editor.subscribe, editor.snapshot);
    return (
      <MarkLayers
        state={state}
        selection={selection}
        stage={stage}
        picture={picture}
        masks={new MaskCache()}
        fillPatches={[]}
        filling={false}
        hidden={false}
        actions={noActions}
      />
    );
  }
  render(<Live />);
  let x = 0;
  return () => {
    x = (x + 1) % 1000;
    act(() => editor.update({ pointer: { x: 400 + x, y: 500 } }));
  };
}

const covers: PageMark[] = [
  newCoverRect({ x: 0, y: 0, width: 1200, height: 700 }, o),
  newStep({ x: 300, y: 300 }, [], o),
  newCoverRect({ x: 900, y: 300, width: 900, height: 700 }, { ...o, coverMode: 'blur' }),
  newBrushCover(Array.from({ length: 60 }, (_, i) => ({ x: 100 + i * 25, y: 900 + (i % 5) * 10 })), { ...o, brushCoverSize: 40 }),
  newCoverRect({ x: 200, y: 750, width: 600, height: 300 }, o),
];

describe('a pointer move on a 4K selection', () => {
  const empty = stageWith([]);
  const covered = stageWith(covers);
  bench('reference: no marks', empty, { time: 500 });
  bench('four covers and a step', covered, { time: 2000 });
});
