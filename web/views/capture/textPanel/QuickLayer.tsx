// The quick mode: the recognised lines laid exactly over the region as
// transparent, selectable text, and the chip beside the region that says what
// the keys do (or that recognition is loading, failed or found nothing).

import { useEffect, useLayoutEffect, useRef, type MouseEvent as ReactMouseEvent, type ReactElement, type RefObject } from 'react';
import type { Point, Rect } from '../geometry';
import { captureText } from '../texts';
import { collapseAt, extendTo, selectLayer, selectLineAt } from './layerSelection';
import type { OcrLine } from './recognitionLogic';
import type { Note, RecognitionPhase } from './useRecognition';

function QuickLine({ line, region }: { line: OcrLine; region: Rect }): ReactElement {
  const span = useRef<HTMLSpanElement>(null);
  const width = line.width * region.width;
  const height = line.height * region.height;
  // The text is stretched from its left edge so that its natural width fills the line's box.
  useLayoutEffect(() => {
    const element = span.current;
    if (!element) return;
    element.style.transform = '';
    const natural = element.scrollWidth;
    if (natural > 0) element.style.transform = `scaleX(${width / natural})`;
  }, [line.text, width, height]);
  return (
    <div className="ocr-line" style={{ left: line.x * region.width, top: line.y * region.height, width, height }}>
      <span ref={span} style={{ fontSize: 0.8 * height, lineHeight: `${height}px` }}>
        {line.text}
      </span>
    </div>
  );
}

export function QuickLayer({
  lines,
  region,
  layerRef,
}: {
  lines: readonly OcrLine[];
  region: Rect;
  layerRef: RefObject<HTMLDivElement>;
}): ReactElement {
  // Presses, moves and releases select text here; the capture view must not see them as region gestures.
  const stop = (event: { stopPropagation(): void }): void => event.stopPropagation();
  // The drag in progress: it follows the pointer anywhere in the window until the button is released.
  const endDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => endDrag.current?.(), []);
  const press = (event: ReactMouseEvent<HTMLDivElement>): void => {
    event.stopPropagation();
    const layer = layerRef.current;
    if (event.button !== 0 || !layer) return;
    // The layer places the selection itself, by the lines rather than by the browser's hit testing.
    event.preventDefault();
    endDrag.current?.();
    const { clientX: x, clientY: y } = event;
    if (event.detail >= 3) return selectLayer(layer);
    if (event.detail === 2) return selectLineAt(layer, x, y);
    collapseAt(layer, x, y);
    const move = (e: MouseEvent): void => {
      if (layer.isConnected) extendTo(layer, e.clientX, e.clientY);
    };
    const release = (): void => {
      window.removeEventListener('mousemove', move, true);
      window.removeEventListener('mouseup', release, true);
      endDrag.current = null;
    };
    window.addEventListener('mousemove', move, true);
    window.addEventListener('mouseup', release, true);
    endDrag.current = release;
  };
  return (
    <div
      className="ocr-layer"
      ref={layerRef}
      style={{ left: region.x, top: region.y, width: region.width, height: region.height }}
      onMouseDown={press}
      onMouseMove={stop}
      onMouseUp={stop}
    >
      {lines.map((line, i) => (
        // eslint-disable-next-line react/no-array-index-key -- lines have no identity beyond their order
        <QuickLine key={i} line={line} region={region} />
      ))}
    </div>
  );
}

function Keys({ keys, text }: { keys: string; text: string }): ReactElement {
  return (
    <span>
      <kbd>{keys}</kbd> {text}
    </span>
  );
}

export function QuickChip({ phase, note, at }: { phase: RecognitionPhase; note: Note | null; at: Point }): ReactElement {
  let content: ReactElement | string;
  if (note) content = note.text;
  else if (phase.phase === 'loading') content = captureText('ocr.loading');
  else if (phase.phase === 'error') content = phase.message;
  else if (phase.lines.length === 0) content = captureText('ocr.none');
  else {
    content = (
      <>
        <span>{captureText('ocr.drag')}</span>
        <span className="ocr-dot">·</span>
        <Keys keys="Ctrl+A" text={captureText('ocr.all')} />
        <span className="ocr-dot">·</span>
        <Keys keys="Ctrl+C" text={captureText('ocr.copy')} />
        <span className="ocr-dot">·</span>
        <Keys keys="Esc" text={captureText('ocr.exit')} />
      </>
    );
  }
  return (
    <div className={`ocr-chip${note?.failed ? ' failed' : ''}`} role="status" style={{ left: at.x, top: at.y }}>
      {content}
    </div>
  );
}

/** The text the quick layer's Ctrl+C copies: the selected part of each touched line, or none. */
export function layerSelectionText(layer: HTMLElement, selection: Selection | null): string | null {
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const range = selection.getRangeAt(0);
  if (!layer.contains(range.commonAncestorContainer) && range.commonAncestorContainer !== layer) return null;
  const parts: string[] = [];
  for (const line of Array.from(layer.querySelectorAll('.ocr-line'))) {
    if (!range.intersectsNode(line)) continue;
    const own = document.createRange();
    own.selectNodeContents(line);
    if (range.compareBoundaryPoints(Range.START_TO_START, own) > 0) own.setStart(range.startContainer, range.startOffset);
    if (range.compareBoundaryPoints(Range.END_TO_END, own) < 0) own.setEnd(range.endContainer, range.endOffset);
    const part = own.toString().trim();
    if (part) parts.push(part);
  }
  return parts.join('\n');
}
