// The precise mode: a dialog with the region's picture, the recognised text in
// an editable box, its counts, "Merge lines" and the copy buttons; and the
// enlarged picture a click on the strip opens.

import { useEffect, useRef, useState, type ReactElement, type RefObject } from 'react';
import type { Rect, Size } from '../geometry';
import { captureText } from '../texts';
import { countCharacters, countLines } from './recognitionLogic';
import type { Recognition } from './useRecognition';

export interface PictureSource {
  /** The stage's painted picture and the stage size it is shown at. */
  canvas: RefObject<HTMLCanvasElement | null>;
  captureSize: Size;
  region: Rect;
}

/** Draws the region's part of the picture into a canvas that fits the given box. */
function PictureStrip({ source, maxWidth, maxHeight, upscale }: { source: PictureSource; maxWidth: number; maxHeight: number; upscale: boolean }): ReactElement {
  const ref = useRef<HTMLCanvasElement>(null);
  const { region, captureSize } = source;
  const s = Math.min(maxWidth / Math.max(region.width, 1), maxHeight / Math.max(region.height, 1), upscale ? 4 : 1);
  const width = Math.max(1, Math.round(region.width * s));
  const height = Math.max(1, Math.round(region.height * s));
  useEffect(() => {
    const picture = source.canvas.current;
    const target = ref.current;
    const context = target?.getContext('2d');
    if (!picture || !target || !context || captureSize.width <= 0 || captureSize.height <= 0) return;
    const ratio = window.devicePixelRatio || 1;
    target.width = Math.round(width * ratio);
    target.height = Math.round(height * ratio);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    const kx = picture.width / captureSize.width;
    const ky = picture.height / captureSize.height;
    context.drawImage(picture, region.x * kx, region.y * ky, region.width * kx, region.height * ky, 0, 0, target.width, target.height);
  }, [source, region, captureSize, width, height]);
  return <canvas ref={ref} style={{ width, height }} />;
}

export function PrecisePanel({ rec, source }: { rec: Recognition; source: PictureSource }): ReactElement {
  const box = useRef<HTMLTextAreaElement>(null);
  const [selected, setSelected] = useState('');
  const done = rec.phase?.phase === 'done';
  const placeholder =
    rec.phase?.phase === 'error' ? rec.phase.message : rec.phase?.phase === 'done' ? captureText('ocr.none') : captureText('ocr.loading');
  const readSelection = (): void => {
    const element = box.current;
    setSelected(element ? element.value.slice(element.selectionStart, element.selectionEnd) : '');
  };
  const lines = countLines(rec.text);
  const status = rec.note
    ? rec.note.text
    : captureText(lines === 1 ? 'ocr.panel.count.one' : 'ocr.panel.count.many', {
        lines: String(lines),
        characters: String(countCharacters(rec.text)),
      });
  return (
    <div className="ocr-panel-back">
      <div className="ocr-panel" role="dialog" aria-label={captureText('ocr.panel.title')}>
        <div className="ocr-head">
          <span className="ocr-title">{captureText('ocr.panel.title')}</span>
          <span className="ocr-badge">{captureText('ocr.panel.mode')}</span>
          <span className="ocr-spacer" />
          <button type="button" className="ocr-close" aria-label={captureText('tool.close')} title={captureText('tool.close.esc')} onClick={rec.close}>
            ×
          </button>
        </div>
        <button
          type="button"
          className="ocr-shot"
          aria-label={captureText('ocr.panel.enlarge.label')}
          title={captureText('ocr.panel.enlarge')}
          onClick={() => rec.setZoomed(true)}
        >
          <PictureStrip source={source} maxWidth={640} maxHeight={200} upscale={false} />
          <span className="ocr-zoom" aria-hidden="true">⤢</span>
        </button>
        <textarea
          ref={box}
          className="ocr-text"
          spellCheck={false}
          readOnly={!done}
          value={done ? rec.text : ''}
          placeholder={placeholder}
          onChange={(event) => rec.setText(event.target.value)}
          onSelect={readSelection}
          onKeyUp={readSelection}
          onMouseUp={readSelection}
        />
        <div className="ocr-foot">
          <span className={rec.note?.failed ? 'ocr-status failed' : 'ocr-status'}>{status}</span>
          <span className="ocr-spacer" />
          <button type="button" className="ghost" disabled={!done || rec.text === ''} onClick={rec.toggleMerge}>
            {captureText(rec.merged ? 'ocr.panel.unmerge' : 'ocr.panel.merge')}
          </button>
          <button
            type="button"
            className="ghost"
            title={captureText('ocr.panel.copy.selected.title')}
            disabled={!done || selected === ''}
            onClick={() => rec.copyAndClose(selected)}
          >
            {captureText('ocr.panel.copy.selected')}
          </button>
          <button
            type="button"
            className="primary"
            title={captureText('ocr.panel.copy.all.title')}
            disabled={!done || rec.text === ''}
            onClick={() => rec.copyAndClose(rec.text)}
          >
            {captureText('ocr.panel.copy.all')}
          </button>
        </div>
      </div>
      {rec.zoomed ? (
        <div className="ocr-zoomed" role="button" tabIndex={-1} aria-label={captureText('ocr.panel.original')} onClick={() => rec.setZoomed(false)}>
          <PictureStrip source={source} maxWidth={window.innerWidth * 0.9} maxHeight={window.innerHeight * 0.86} upscale />
        </div>
      ) : null}
    </div>
  );
}
