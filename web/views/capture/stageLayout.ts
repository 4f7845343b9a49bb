// Everything the stage places in one render, computed from the view's state:
// which rows are present and where they go (beside the region or docked), the
// key-hint mode, the size badge and the diagnostic line of the layout.

import { coversCapture, type Bounds, type Point, type Rect, type Size } from './geometry';
import {
  badgeHeight,
  badgeWidth,
  buildRows,
  dockRows,
  keyHintMode,
  placeBadge,
  placeRows,
  shouldDock,
  sizeBadgeText,
  type KeyHintMode,
  type RowKind,
} from './layout';

export interface StageLayoutInput {
  region: Rect | null;
  committed: boolean;
  captureSize: Size;
  picture: Size;
  area: Bounds;
  excludesOverlay: boolean;
  editor: boolean;
  longMode: boolean;
  recordingMode: boolean;
  recognitionOpen: boolean;
  toolChosen: boolean;
  stageError: boolean;
  noticeHeight: number;
}

export interface PlacedRow {
  kind: RowKind;
  at: Point;
  width: number;
  height: number;
}

export interface StageLayout {
  wholeScreen: boolean;
  overlayCaptured: boolean;
  hintMode: KeyHintMode | null;
  /** Whether the key-hint chip shows (a "rec" chip gives way to the stage notice). */
  hintChip: boolean;
  rows: PlacedRow[];
  noRoom: boolean;
  docked: boolean;
  bubble: Rect | null;
  badge: { text: string; at: Point } | null;
  /** The "dock-layout" diagnostic, sent whenever it changes. */
  dockDetail: string;
}

export function stageLayout(input: StageLayoutInput): StageLayout {
  const { region, captureSize } = input;
  const wholeScreen = region !== null && coversCapture(region, captureSize);
  const overlayCaptured = !input.excludesOverlay && !input.editor;
  // Line, rectangle and text drafting belong to the markup editor, which reports them once it exists.
  const hintMode = keyHintMode({
    committed: input.committed,
    hasRegion: region !== null,
    recognitionOpen: input.recognitionOpen,
    longMode: input.longMode,
    recordingMode: input.recordingMode,
    recordingFinished: false,
    drawingLine: false,
    drawingRect: false,
    editingText: false,
    toolChosen: input.toolChosen,
    canDeleteCurrent: false,
  });
  const hintChip = hintMode !== null && !(input.stageError && hintMode === 'rec');
  const rows = buildRows({
    committed: input.committed,
    hasRegion: region !== null,
    regionWidth: region?.width ?? 0,
    longMode: input.longMode,
    longNotice: false,
    recordingMode: input.recordingMode,
    recordingFinished: false,
    recordingReadyOrMicNote: false,
    toolChosen: input.toolChosen,
    recognitionLayerOpen: false,
    hintChip,
    installCard: false,
    stageError: input.stageError,
    noticeHeight: input.noticeHeight,
    aimHint: false,
  });
  const placed = region ? placeRows(rows, region, input.area) : { positions: [], noRoom: false };
  const docked = region !== null && shouldDock(wholeScreen, placed.noRoom, input.excludesOverlay, false);
  const dock = docked ? dockRows(rows, captureSize) : null;
  const positions = dock ? dock.positions : placed.positions;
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
    ` caps:${input.excludesOverlay} span:false sel:${selected}`;
  return {
    wholeScreen,
    overlayCaptured,
    hintMode,
    hintChip,
    rows: placedRows,
    noRoom: placed.noRoom,
    docked,
    bubble: dock ? dock.bubble : null,
    badge,
    dockDetail,
  };
}

export function rowOf(layout: StageLayout, kind: RowKind): PlacedRow | null {
  return layout.rows.find((row) => row.kind === kind) ?? null;
}
