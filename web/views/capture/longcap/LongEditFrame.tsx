// The long-edit window around the capture view's stage: a chrome bar that holds the toolbar and the
// key hints, a body that scrolls both ways and shows the stitched picture at the chosen zoom, and a
// zoom bar with a slider, a percentage, the fit button and the picture's real size.

import { useEffect, useLayoutEffect, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { currentWindow, inHost } from '../../../runtime/bridge';
import { captureText } from '../texts';
import { clampZoom, fitZoom, wheelZoom, zoomFromPercent } from './longEditZoom';
import './longTexts';
import './long.css';

interface LongEditFrameProps {
  /** The picture's size in page pixels (its pixels divided by the device pixel ratio); none before it loads. */
  size: { width: number; height: number } | null;
  language: string;
  chrome: ReactNode;
  children: ReactNode;
  /** Receives the window-wide layer that dialogs over the whole window render into. */
  layerRef: (layer: HTMLDivElement | null) => void;
}

export function LongEditFrame({ size, language, chrome, children, layerRef }: LongEditFrameProps): ReactElement {
  const bodyRef = useRef<HTMLDivElement>(null);
  const [zoom, setZoom] = useState(1);
  const [manual, setManual] = useState(false);

  // Fitted until the user zooms: again whenever the picture or the window changes size.
  useLayoutEffect(() => {
    if (manual || !size) return undefined;
    const fit = (): void => {
      const body = bodyRef.current;
      if (body) setZoom(fitZoom(body.clientWidth, body.clientHeight, size.width, size.height));
    };
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, [manual, size]);

  useEffect(() => {
    if (inHost()) void currentWindow.setTitle(captureText('long.window')).catch(() => undefined);
  }, [language]);

  const choose = (next: number | null): void => {
    if (next === null) return;
    setManual(true);
    setZoom(clampZoom(next));
  };
  const percent = Math.round(zoom * 100);
  const ratio = window.devicePixelRatio || 1;
  const w = size?.width ?? 0;
  const h = size?.height ?? 0;

  return (
    <div className="long-edit" lang={language}>
      <div
        className="long-edit-body"
        ref={bodyRef}
        onWheel={(event) => {
          if (!event.ctrlKey && !event.metaKey) return;
          event.preventDefault();
          choose(wheelZoom(zoom, event.deltaY));
        }}
      >
        <div className="long-edit-frame" style={{ width: w * zoom, height: h * zoom }}>
          <div className="long-edit-scale" style={{ width: w, height: h, transform: `scale(${zoom})` }}>
            {children}
          </div>
        </div>
      </div>
      <div className="long-edit-zoom">
        <input
          type="range"
          min={12}
          max={400}
          step={1}
          value={Math.min(400, Math.max(12, percent))}
          aria-label={captureText('long.zoom')}
          title={captureText('long.zoom')}
          onChange={(event) => choose(zoomFromPercent(event.target.value))}
        />
        <input
          type="number"
          min={12}
          max={400}
          step={1}
          value={percent}
          aria-label={captureText('long.zoom.percent')}
          onChange={(event) => choose(zoomFromPercent(event.target.value))}
        />
        <span>%</span>
        <button type="button" className={manual ? undefined : 'on'} onClick={() => setManual(false)}>
          {captureText('long.fit')}
        </button>
        <span className="long-edit-size">
          {Math.round(w * ratio)} × {Math.round(h * ratio)}
        </span>
      </div>
      {/* The toolbar's styles belong to the stage: the chrome bar is a stage of its own, in the flow,
          shown first (CSS order) but after the picture's stage in the document, which stays the
          window's first stage. */}
      <div className="long-edit-chrome stage">{chrome}</div>
      {/* The picture is zoomed by a transform, which also confines fixed elements inside it: the text
          panel's backdrop is rendered here instead, over the whole window. */}
      <div className="stage long-edit-layer" ref={layerRef} />
    </div>
  );
}
