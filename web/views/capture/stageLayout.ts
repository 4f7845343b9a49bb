// Everything the stage places in one render, computed from the view's state:
// which rows are present and where they go (beside the region or docked), the
// key-hint mode, the size badge and the diagnostic line of the layout. While
// the overlay spans a second screen the rows go to that screen: they are
// placed in window coordinates there and moved back into the stage, which
// sits at the captured screen's corner.

import type { CSSProperties } from 'react';
import { coversCapture, type Bounds, type Point, type Rect, type Size } from './geometry';
import {
  badgeHeight,
  badgeWidth,
  buildRows,
  chromeRows,
  dockRows,
  keyHintMode,
  placeBadge,
  placeRows,
  shouldDock,
  sizeBadgeText,
  type KeyHintMode,
  type RowKind,
} from './layout';
import { secondScreenBounds, shadePlates, spanBounds, type SpanState } from './secondScreen';

export interface StageLayoutInput {
  region: Rect | null;
  committed: boolean;
  captureSize: Size;
  picture: Size;
  area: Bounds;
  excludesOverlay: boolean;
  editor: boolean;
  longMode: boolean;
  /** Long capture shows the host's notice: it takes the notes row. */
  longNotice?: boolean;
  recordingMode: boolean;
  /** The recording has stopped and waits to be saved or discarded; false when not given. */
  recordingFinished?: boolean;
  /** Record mode shows a note row: the pins note before recording, the microphone note while it runs. */
  recordingNote?: boolean;
  recognitionOpen: boolean;
  /** The quick recognition layer is shown: its chip takes a row. */
  recognitionLayer?: boolean;
  /** The recognition language note is shown: it takes the hint row at 46 px. */
  languageNote?: boolean;
  toolChosen: boolean;
  /** What the markup editor is doing, for the key-hint chip and the aim hint's row. */
  markup?: MarkupFacts;
  stageError: boolean;
  noticeHeight: number;
  span: SpanState | null;
}

export interface MarkupFacts {
  drawingLine: boolean;
  drawingRect: boolean;
  editingText: boolean;
  canDeleteCurrent: boolean;
  aimHint: boolean;
}

const idleMarkup: MarkupFacts = { drawingLine: false, drawingRect: false, editingText: false, canDeleteCurrent: false, aimHint: false };

export interface PlacedRow {
  kind: RowKind;
  at: Point;
  width: number;
  height: number;
}

export interface StageLayout {
  wholeScreen: boolean;
  overlayCaptured: boolean;
  spanning: boolean;
  hintMode: KeyHintMode | null;
  /** Whether the key-hint chip shows (a "rec" chip gives way to the stage notice). */
  hintChip: boolean;
  rows: PlacedRow[];
  noRoom: boolean;
  docked: boolean;
  bubble: Rect | null;
  /** The dimmed parts of the capture area around the region while spanning. */
  plates: Rect[];
  /** What drop-down menus keep inside, in window coordinates. */
  menuBounds: Bounds;
  badge: { text: string; at: Point } | null;
  /** The "dock-layout" diagnostic, sent whenever it changes. */
  dockDetail: string;
}

export function stageLayout(input: StageLayoutInput): StageLayout {
  const { region, captureSize } = input;
  const wholeScreen = region !== null && coversCapture(region, captureSize);
  const overlayCaptured = !input.excludesOverlay && !input.editor;
  const markup = input.markup ?? idleMarkup;
  const hintMode = keyHintMode({
    committed: input.committed,
    hasRegion: region !== null,
    recognitionOpen: input.recognitionOpen,
    longMode: input.longMode,
    recordingMode: input.recordingMode,
    recordingFinished: input.recordingFinished === true,
    drawingLine: markup.drawingLine,
    drawingRect: markup.drawingRect,
    editingText: markup.editingText,
    toolChosen: input.toolChosen,
    canDeleteCurrent: markup.canDeleteCurrent,
  });
  const hintChip = hintMode !== null && !(input.stageError && hintMode === 'rec');
  const rows = buildRows({
    committed: input.committed,
    hasRegion: region !== null,
    regionWidth: region?.width ?? 0,
    longMode: input.longMode,
    longNotice: input.longNotice === true,
    recordingMode: input.recordingMode,
    recordingFinished: input.recordingFinished === true,
    recordingReadyOrMicNote: input.recordingMode && input.recordingNote === true,
    toolChosen: input.toolChosen,
    recognitionLayerOpen: input.recognitionLayer === true,
    hintChip,
    installCard: input.languageNote === true,
    stageError: input.stageError,
    noticeHeight: input.noticeHeight,
    aimHint: markup.aimHint && input.recordingFinished !== true,
  });
  const { span } = input;
  const origin = span ? span.origin : { x: 0, y: 0 };
  const placed = region
    ? placeRows(rows, { ...region, x: region.x + origin.x, y: region.y + origin.y }, span ? spanBounds(span) : input.area)
    : { positions: [], noRoom: false };
  const beside = placed.positions.map((at) => ({ x: at.x - origin.x, y: at.y - origin.y }));
  // The editor's picture always fills its stage, which would dock every row over it.
  const docked = !input.editor && region !== null && shouldDock(wholeScreen, placed.noRoom, input.excludesOverlay, span !== null);
  const dock = docked ? dockRows(rows, captureSize) : null;
  const positions = input.editor && region ? chromeRows(rows) : dock ? dock.positions : beside;
  const placedRows = rows.flatMap((row, index): PlacedRow[] => {
    const at = positions[index];
    return at ? [{ kind: row.kind, at, width: row.width, height: row.height }] : [];
  });
  const avoid = placedRows.map((row) => ({ x: row.at.x, y: row.at.y, width: row.width, height: row.height }));
  let badge: StageLayout['badge'] = null;
  if (region && !input.editor && !input.longMode) {
    const text = sizeBadgeText(region, captureSize, input.picture);
    const at = placeBadge(region, { width: badgeWidth(text), height: badgeHeight }, avoid, overlayCaptured, captureSize);
    badge = at ? { text, at } : null;
  }
  const selected = region ? `${Math.round(region.width)}x${Math.round(region.height)}` : 'none';
  const dockDetail =
    `whole:${wholeScreen} noRoom:${placed.noRoom} exception:${region ? placed.noRoom : 'none'} docked:${docked}` +
    ` caps:${input.excludesOverlay} span:${span !== null} sel:${selected}`;
  return {
    wholeScreen,
    overlayCaptured,
    spanning: span !== null,
    hintMode,
    hintChip,
    rows: placedRows,
    noRoom: placed.noRoom,
    docked,
    bubble: dock ? dock.bubble : null,
    plates: span && region ? shadePlates(region, captureSize) : [],
    menuBounds: span ? secondScreenBounds(span) : input.area,
    badge,
    dockDetail,
  };
}

export function rowOf(layout: StageLayout, kind: RowKind): PlacedRow | null {
  return layout.rows.find((row) => row.kind === kind) ?? null;
}

/**
 * The stage's own box: the editor's picture size; while spanning, the captured
 * screen only, with the rows overflowing onto the other screen; else the
 * whole window, as the style sheet places it.
 */
export function stageBox(editor: boolean, captureSize: Size, span: SpanState | null): CSSProperties | undefined {
  if (editor) return { width: captureSize.width, height: captureSize.height };
  if (!span) return undefined;
  return {
    left: span.origin.x,
    top: span.origin.y,
    right: 'auto',
    bottom: 'auto',
    width: span.capture.width,
    height: span.capture.height,
    overflow: 'visible',
  };
}
