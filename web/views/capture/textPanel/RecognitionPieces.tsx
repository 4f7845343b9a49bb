// Everything the text panel puts on the stage, in the rows the layout gave it:
// the quick layer and its chip, the precise panel, the language note and the
// install card.

import type { ReactElement, RefObject } from 'react';
import { createPortal } from 'react-dom';
import type { Bounds, Point, Rect } from '../geometry';
import { InstallCard, LanguageNote } from './LanguageNote';
import { PrecisePanel, type PictureSource } from './PrecisePanel';
import { QuickChip, QuickLayer } from './QuickLayer';
import type { Recognition } from './useRecognition';
import './textPanel.css';

export interface RecognitionPiecesProps {
  rec: Recognition;
  region: Rect | null;
  committed: boolean;
  chipAt: Point | null;
  noteAt: Point | null;
  area: Bounds;
  picture: Omit<PictureSource, 'region'>;
  layerRef: RefObject<HTMLDivElement>;
  /** Where the precise panel goes instead of the stage (the long-edit window's own layer, so that its
   * backdrop covers the window rather than the zoomed picture). */
  panelHost?: HTMLElement | null;
}

/** The card sits at the note's left edge, its top clamped to stay on screen. */
function cardPosition(noteAt: Point, area: Bounds): Point {
  return { x: noteAt.x, y: Math.min(Math.max(noteAt.y, area.top + 8), area.bottom - 230) };
}

export function RecognitionPieces({ rec, region, committed, chipAt, noteAt, area, picture, layerRef, panelHost }: RecognitionPiecesProps): ReactElement | null {
  if (!committed || !region) return null;
  const { phase } = rec;
  const quick = rec.mode === 'quick';
  return (
    <>
      {phase && quick && phase.phase === 'done' ? <QuickLayer lines={phase.lines} region={region} layerRef={layerRef} /> : null}
      {phase && quick && chipAt ? <QuickChip phase={phase} note={rec.note} at={chipAt} /> : null}
      {phase && !quick
        ? panelHost
          ? createPortal(<PrecisePanel rec={rec} source={{ ...picture, region }} />, panelHost)
          : <PrecisePanel rec={rec} source={{ ...picture, region }} />
        : null}
      {rec.languages && noteAt ? (
        <LanguageNote
          languages={rec.languages}
          at={noteAt}
          checking={rec.checking}
          loading={phase?.phase === 'loading'}
          onInstall={() => rec.setCardOpen(true)}
          onCheck={rec.checkAgain}
        />
      ) : null}
      {rec.cardOpen && rec.languages && rec.languages.error === '' && noteAt ? (
        <InstallCard
          languages={rec.languages}
          at={cardPosition(noteAt, area)}
          onOpen={rec.openSettings}
          onClose={() => rec.setCardOpen(false)}
        />
      ) : null}
    </>
  );
}
