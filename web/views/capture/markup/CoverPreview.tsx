// A cover on the stage, showing the picture under it as the host will render
// it: a solid block, or the preview's pixels with every earlier mark applied,
// pixelated or blurred.

import { useLayoutEffect, useRef, type ReactElement } from 'react';
import { brushBox } from './boxes';
import { applyCover, compositeEarlier, type Region } from './composite';
import type { CoverMark, PageMark } from './types';

export interface CoverPreviewProps {
  mark: CoverMark;
  earlier: readonly PageMark[];
  picture: HTMLCanvasElement | null;
  stage: { width: number; height: number };
  /** The committed selection, where placed watermarks go. */
  selection: { x: number; y: number; width: number; height: number } | null;
  z: number;
}

export function coverBox(mark: CoverMark): { x: number; y: number; width: number; height: number } {
  return mark.shape === 'pen' ? brushBox(mark.points, mark.amount) : mark;
}

type Selection = CoverPreviewProps['selection'];

const sameList = (a: readonly PageMark[], b: readonly PageMark[]): boolean => a.length === b.length && a.every((mark, i) => mark === b[i]);
const sameBox = (a: Selection, b: Selection): boolean =>
  a === b || (!!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height);

/**
 * The value given last time while it is the same as this one. The layers hand every cover a fresh
 * slice of the marks before it on each render (a pointer move included), and a redraw costs a pass
 * over the picture under the cover, so it must follow what the marks are, not the array they come in.
 */
function useSame<T>(value: T, same: (a: T, b: T) => boolean): T {
  const kept = useRef(value);
  if (!same(kept.current, value)) kept.current = value;
  return kept.current;
}

export function CoverPreview({ mark, earlier: given, picture, stage, selection: givenSelection, z }: CoverPreviewProps): ReactElement {
  const earlier = useSame(given, sameList);
  const selection = useSame(givenSelection, sameBox);
  const box = coverBox(mark);
  const canvas = useRef<HTMLCanvasElement>(null);
  const solid = mark.shape === 'rect' && mark.mode === 'solid';
  useLayoutEffect(() => {
    const target = canvas.current;
    if (solid || !target || !picture || picture.width === 0 || !(stage.width > 0) || !(stage.height > 0)) return;
    const sx = picture.width / stage.width;
    const sy = picture.height / stage.height;
    const left = Math.max(0, Math.floor(box.x * sx));
    const top = Math.max(0, Math.floor(box.y * sy));
    const width = Math.min(picture.width, Math.ceil((box.x + box.width) * sx)) - left;
    const height = Math.min(picture.height, Math.ceil((box.y + box.height) * sy)) - top;
    if (width <= 0 || height <= 0) return;
    const work = document.createElement('canvas');
    work.width = width;
    work.height = height;
    const ctx = work.getContext('2d', { willReadFrequently: true });
    const out = target.getContext('2d');
    if (!ctx || !out) return;
    ctx.drawImage(picture, left, top, width, height, 0, 0, width, height);
    const region: Region = { left, top, width, height, sx, sy, stage, selection };
    compositeEarlier(ctx, region, earlier);
    const image = ctx.getImageData(0, 0, width, height);
    applyCover({ width, height, data: image.data }, mark, region);
    ctx.putImageData(image, 0, 0);
    target.width = width;
    target.height = height;
    out.imageSmoothingEnabled = mark.mode === 'blur' && mark.shape === 'rect';
    out.clearRect(0, 0, width, height);
    out.drawImage(work, 0, 0);
  }, [mark, earlier, picture, stage.width, stage.height, solid, box.x, box.y, box.width, box.height, selection]);
  return (
    <div
      className="cover"
      style={{ left: box.x, top: box.y, width: box.width, height: box.height, zIndex: z, ...(solid ? { background: `#${mark.color}` } : {}) }}
    >
      {solid ? null : <canvas ref={canvas} style={{ imageRendering: mark.mode === 'blur' ? 'auto' : 'pixelated' }} />}
    </div>
  );
}
