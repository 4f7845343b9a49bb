// The small pieces drawn on the capture stage: hint chips and cards, the key
// hints, the stage notice and error line, the size badge, the loupe and the
// collapse bubble. Each is a plain function of its props.

import { useEffect, useRef, type ReactElement, type Ref } from 'react';
import type { PageMessage } from '../../runtime/i18n';
import type { Point, Rect } from './geometry';
import { ToolIcon } from './Icons';
import type { KeyHintMode } from './layout';
import { drawLoupeGrid, type LoupeData } from './loupe';
import { captureText } from './texts';

function messageLine(message: PageMessage): string {
  return message.detail ? `${message.text} ${message.detail}` : message.text;
}

export function SnapHint({ at, fading }: { at: Point; fading: boolean }): ReactElement {
  return (
    <div className={fading ? 'hint-chip fading' : 'hint-chip'} style={{ left: at.x, top: at.y }}>
      {captureText('hint.snap')}
    </div>
  );
}

export function LevelChip({ at, level, count }: { at: Point; level: number; count: number }): ReactElement {
  return (
    <div className="level-chip" style={{ left: at.x, top: at.y }}>
      <span className="level">{`${level} / ${count}`}</span>
      <span>
        <kbd>{captureText('hint.scroll')}</kbd> {captureText('hint.or')} <kbd>Tab</kbd>{' '}
        {captureText('hint.level.change')}
      </span>
      <span>
        <kbd>Shift</kbd> {captureText('hint.level.lock')}
      </span>
    </div>
  );
}

export function AdminHint({ onDismiss }: { onDismiss(): void }): ReactElement {
  return (
    <div className="ax-hint">
      <div className="ax-text">
        <strong>{captureText('hint.admin.title')}</strong>
        <span className="ax-body">{captureText('hint.admin.body')}</span>
      </div>
      <button type="button" className="ax-open" onClick={onDismiss}>
        {captureText('hint.admin.ok')}
      </button>
    </div>
  );
}

export function AccessibilityHint({ onOpen, onNever }: { onOpen(): void; onNever(): void }): ReactElement {
  const never = captureText('hint.ax.never');
  return (
    <div className="ax-hint">
      <div className="ax-text">
        <strong>{captureText('hint.ax.title')}</strong>
        <span className="ax-body">{captureText('hint.ax.body')}</span>
      </div>
      <button type="button" className="ax-open" onClick={onOpen}>
        {captureText('hint.ax.open')}
      </button>
      <button type="button" className="ax-close" aria-label={never} title={never} onClick={onNever}>
        <ToolIcon name="close" />
      </button>
    </div>
  );
}

function KeyGroup({ keys, text }: { keys: readonly string[]; text: string }): ReactElement {
  return (
    <span>
      {keys.map((key) => (
        <kbd key={key}>{key}</kbd>
      ))}{' '}
      {text}
    </span>
  );
}

/** The key hints of the modes this build has (idle, rec, shape, text, delete, draft, long). */
export function KeyHintChip({
  mode,
  at,
  vertical,
  autoScrolling,
  stitchStopped = false,
  lineType,
}: {
  mode: KeyHintMode;
  at: Point;
  vertical: boolean;
  autoScrolling: boolean;
  /** Long capture's stitching has stopped for good: scrolling is no longer offered. */
  stitchStopped?: boolean;
  lineType: string;
}): ReactElement {
  const groups: ReactElement[] = [];
  const add = (keys: readonly string[], text: string): void => {
    groups.push(<KeyGroup key={groups.length} keys={keys} text={text} />);
  };
  switch (mode) {
    case 'long':
      groups.push(
        stitchStopped ? (
          <span key="scroll">{captureText('long.stopped')}</span>
        ) : (
          <span key="scroll">
            <kbd>{captureText('hint.scroll')}</kbd> {captureText('hint.or')} <kbd>{vertical ? '↑' : '←'}</kbd>
            <kbd>{vertical ? '↓' : '→'}</kbd> {captureText('hint.stitch')}
          </span>
        ),
      );
      add(['Enter'], captureText(autoScrolling ? 'hint.pause' : 'hint.copy'));
      add(['Esc'], captureText(autoScrolling ? 'hint.pause' : 'hint.cancel'));
      break;
    case 'rec':
      add(['Esc'], captureText('hint.close'));
      break;
    case 'idle':
      add(['Enter'], captureText('hint.copy.finish'));
      add(['Esc'], captureText('hint.close'));
      break;
    case 'shape':
      add(['Shift'], captureText('hint.square'));
      break;
    case 'text':
      add([captureText('hint.rightClick')], captureText('hint.finish.typing'));
      break;
    case 'delete':
      add(['Backspace'], captureText('hint.delete'));
      break;
    case 'draft':
      if (lineType !== 'line') add(['Enter'], captureText('hint.finish'));
      add(['Shift'], ' 45°');
      if (lineType !== 'line') add(['Backspace'], captureText('hint.remove.point'));
      add(['Esc'], captureText('hint.cancel'));
      break;
  }
  return (
    <div className="hint-chip long-edit-hint" role="note" style={{ left: at.x, top: at.y }}>
      {groups}
    </div>
  );
}

/**
 * The stage error beside a region. While recording, the live picture lies beneath it, not the shaded
 * frozen one: it is then one of the recording's notes, on their surface.
 */
export function StageNotice({
  message,
  at,
  width,
  noticeRef,
  asNote = false,
}: {
  message: PageMessage;
  at: Point;
  width: number;
  noticeRef: Ref<HTMLDivElement>;
  asNote?: boolean;
}): ReactElement {
  const className = asNote ? 'stage-notice hint-chip rec-note' : 'stage-notice';
  return (
    <div className={className} role="status" ref={noticeRef} style={{ left: at.x, top: at.y, width }}>
      <span className="notice-text">{messageLine(message)}</span>
      <span className="notice-esc">
        <kbd>Esc</kbd> {captureText('hint.close')}
      </span>
    </div>
  );
}

export function StageErrorLine({ message }: { message: PageMessage }): ReactElement {
  return <p className="stage-error">{messageLine(message)}</p>;
}

export function SizeBadge({ text, at }: { text: string; at: Point }): ReactElement {
  return (
    <div className="size" style={{ left: at.x, top: at.y }}>
      {text}
    </div>
  );
}

export function Loupe({ data, text, copied }: { data: LoupeData; text: string; copied: boolean }): ReactElement {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (canvas.current) drawLoupeGrid(canvas.current, data.cells, window.devicePixelRatio || 1);
  }, [data]);
  return (
    <div className="loupe" style={{ left: data.left, top: data.top }}>
      <canvas ref={canvas} />
      <p>
        {text}
        <br />
        {captureText(copied ? 'loupe.copied' : 'loupe.copy')}
      </p>
    </div>
  );
}

export function CollapseBubble({ at, recording, onExpand }: { at: Point; recording: boolean; onExpand(): void }): ReactElement {
  const label = captureText('chrome.expand');
  return (
    <div className="edge-bubble capture-bubble" style={{ left: at.x, top: at.y }}>
      <button type="button" aria-label={label} title={label} onClick={onExpand}>
        {recording ? <span className="live-dot" /> : null}
        <ToolIcon name="expand" />
      </button>
    </div>
  );
}

const frameWidth = 4;

function placed(box: Rect): { left: number; top: number; width: number; height: number } {
  return { left: box.x, top: box.y, width: box.width, height: box.height };
}

/**
 * The frame around the shown region. When the overlay shows up in screen grabs
 * it is drawn outside the region, so a grab of the region never holds it, and
 * it is hidden when the region is the whole capture. With a shade it is one box
 * whose shadow dims the rest of the screen. Without one it is four edge strips:
 * the web view composites each box it keeps on a layer of its own whole,
 * transparent middle and all, and while recording it composites at every tick
 * of the clock.
 */
export function SelectionFrame({
  region,
  outside,
  hidden,
  shade,
}: {
  region: Rect;
  outside: boolean;
  hidden: boolean;
  shade: boolean;
}): ReactElement {
  const grow = outside ? frameWidth : 0;
  const box = { x: region.x - grow, y: region.y - grow, width: region.width + grow * 2, height: region.height + grow * 2 };
  if (hidden) return <div className="selection frame-hidden" style={placed(box)} />;
  if (shade) return <div className="selection shaded" style={placed(box)} />;
  // A frame smaller than two edges across is solid, as a box's border would make it.
  const thick = Math.min(frameWidth, box.height);
  const wide = Math.min(frameWidth, box.width);
  const side = { y: box.y + thick, height: Math.max(0, box.height - thick * 2) };
  return (
    <>
      <div className="frame-edge top" style={placed({ ...box, height: thick })} />
      <div className="frame-edge bottom" style={placed({ ...box, y: box.y + box.height - thick, height: thick })} />
      <div className="frame-edge" style={placed({ ...side, x: box.x, width: wide })} />
      <div className="frame-edge" style={placed({ ...side, x: box.x + box.width - wide, width: wide })} />
    </>
  );
}
