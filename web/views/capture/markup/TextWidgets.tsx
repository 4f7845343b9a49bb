// A text mark on the stage (shown, or edited in place) and the watermark layer.

import { useEffect, useLayoutEffect, useRef, type ReactElement } from 'react';
import { currentLanguage } from '../../../runtime/i18n';
import { captureText } from '../texts';
import { fontFamily } from './fonts';
import { drawWatermarkTiles, placeWatermark, shadowColor, watermarkBox, widestLine } from './rasters';
import type { Box, TextMark, WatermarkMark } from './types';
import { isBlank } from './values';

export interface TextNoteProps {
  mark: TextMark;
  index: number;
  z: number;
  editing: boolean;
  pressable: boolean;
  onPress(): void;
  onType(text: string): void;
  onFinish(): void;
}

export function TextNote({ mark, index, z, editing, pressable, onPress, onType, onFinish }: TextNoteProps): ReactElement {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (!editing) return;
    window.focus();
    area.current?.focus();
  }, [editing]);
  const lines = mark.text.split('\n');
  return (
    <div
      className="text-note"
      data-index={index}
      style={{
        left: mark.x,
        top: mark.y,
        zIndex: z,
        fontSize: mark.size,
        color: `#${mark.color}`,
        background: mark.fill ? `#${mark.fill}` : 'transparent',
        fontFamily: fontFamily(mark.font, currentLanguage()),
        fontWeight: mark.bold ? 700 : 400,
        fontStyle: mark.italic ? 'italic' : 'normal',
        textDecoration: mark.underline ? 'underline' : 'none',
        textShadow: mark.shadow ? `${mark.shadowX}px ${mark.shadowY}px 0 ${shadowColor(mark)}` : 'none',
        pointerEvents: pressable ? 'auto' : 'none',
      }}
      onMouseDown={(event) => {
        if (event.button !== 0) return;
        event.stopPropagation();
        onPress();
      }}
    >
      {editing ? (
        <textarea
          ref={area}
          value={mark.text}
          rows={Math.max(1, lines.length)}
          style={{ width: Math.max(12, Math.ceil(widestLine(mark)) + 2) }}
          onChange={(event) => onType(event.target.value)}
          onContextMenu={(event) => {
            event.preventDefault();
            onFinish();
          }}
        />
      ) : isBlank(mark.text) ? (
        captureText('tool.text')
      ) : (
        mark.text
      )}
    </div>
  );
}

function TileCanvas({ mark, stage, z }: { mark: WatermarkMark; stage: { width: number; height: number }; z: number }): ReactElement {
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext('2d');
    if (!element || !ctx) return;
    ctx.clearRect(0, 0, element.width, element.height);
    drawWatermarkTiles(ctx, mark, 1, { x: 0, y: 0 }, stage);
  }, [mark, stage.width, stage.height]);
  return <canvas ref={canvas} className="watermark" width={Math.round(stage.width)} height={Math.round(stage.height)} style={{ left: 0, top: 0, zIndex: z }} />;
}

export interface WatermarkLayerProps {
  mark: WatermarkMark;
  selection: Box;
  stage: { width: number; height: number };
  z: number;
}

export function WatermarkLayer({ mark, selection, stage, z }: WatermarkLayerProps): ReactElement | null {
  if (isBlank(mark.text)) return null;
  if (mark.place === 'tile') return <TileCanvas mark={mark} stage={stage} z={z} />;
  const box = watermarkBox(mark, selection);
  const at = placeWatermark(mark.place, selection, box.width, box.height);
  return (
    <div
      className="watermark"
      style={{
        left: at.x,
        top: at.y,
        zIndex: z,
        width: box.width,
        height: box.height,
        color: `#${mark.color}`,
        opacity: mark.opacity / 100,
        fontFamily: fontFamily(mark.font, currentLanguage()),
        fontSize: mark.size,
      }}
    >
      {mark.text}
    </div>
  );
}
