// The capture view's mode registry: what each feature that takes over a
// committed region (mark-up, text recognition, long capture, recording) adds
// to the view. A mode gives its toolbar items, the facts and actions of its
// keys, and its layers on the stage; the view gathers them from every mode in
// `captureModes` and draws nothing of a mode itself.
//
// How a mode plugs in: write its state slot (modes/store.ts), then a parts
// function here that reads it from the view's context, and list it in
// `captureModes`.

import type { ReactElement } from 'react';
import { invoke } from '../../runtime/bridge';
import type { KeyViewFacts } from './keymap';
import type { Rect } from './geometry';
import { longCaptureMode, hostStopKeyAt, type LongCaptureState } from './modes/longCapture';
import { markupMode, toggleTool, type MarkupState } from './modes/markup';
import { recognitionMode, type RecognitionState } from './modes/recognition';
import { recordingMode, type RecordingState } from './modes/recording';
import type { ModeStore } from './modes/store';
import { recordStage } from './hostCalls';
import { secondScreenBounds } from './secondScreen';
import { rowOf, type StageLayout } from './stageLayout';
import type { PageMessage } from '../../runtime/i18n';
import { captureErrorMessage } from './texts';
import { RecognitionPieces } from './textPanel/RecognitionPieces';
import { handleRecognitionKey } from './textPanel/recognitionKeys';
import type { Recognition } from './textPanel/useRecognition';
import type { ToolbarProps } from './Toolbar';
import { ocrModeMenu } from './Toolbar';
import type { CaptureActions } from './useCaptureActions';
import type { KeyActions } from './useCaptureKeys';
import type { CaptureSession } from './useCaptureSession';
import type { GestureHold } from './useGesture';
import type { SecondScreen } from './useSecondScreen';
import { LongControls } from './longcap/LongControls';
import type { LongCaptureView } from './longcap/useLongCapture';
import { MarkupStage } from './markup/MarkupStage';
import type { MarkupController } from './markup/useMarkupEditor';
import { chipCaseFor, RecordingPieces } from './recording/RecordingPieces';
import type { RecordingHold } from './recording/useRecording';

/** What the view hands every mode when it gathers the modes' parts for a render. */
export interface ModeContext {
  editor: boolean;
  modes: ModeStore;
  markup: MarkupState;
  setMarkup(update: (state: MarkupState) => MarkupState): void;
  long: LongCaptureState;
  recording: RecordingState;
  recognition: RecognitionState;
  session: CaptureSession;
  gesture: GestureHold;
  actions: CaptureActions;
  marks: MarkupController;
  rec: Recognition;
  recorder: RecordingHold;
  longCapture: LongCaptureView;
  layout: StageLayout;
  region: Rect | null;
  committed: boolean;
  /** Where the toolbar sits, none while it is hidden. */
  toolbarAt: { x: number; y: number } | null;
  chipsHidden: boolean;
  longSelection: Rect | null;
  modeMenuUp: boolean;
  stage: HTMLDivElement | null;
  picture: HTMLCanvasElement | null;
  pictureRef: { current: HTMLCanvasElement | null };
  ocrLayer: { current: HTMLDivElement | null };
  editLayer: HTMLDivElement | null;
  span: SecondScreen['span'];
  area: { left: number; top: number; right: number; bottom: number };
  collapse(): void;
  showError(message: PageMessage | null): void;
}

/** Where a layer sits among the stage's pieces: under the toolbar and key hints, or over them. */
export type LayerSlot = 'under-chrome' | 'over-chrome';

/** The toolbar's items that belong to modes: the mark-up tools and undo, and text recognition. */
type ModeToolbarItems = Pick<
  ToolbarProps,
  | 'tool'
  | 'canUndo'
  | 'canRedo'
  | 'onTool'
  | 'onUndo'
  | 'onRedo'
  | 'recognitionOpen'
  | 'recognitionMode'
  | 'modeMenuUp'
  | 'modeMenuOpen'
  | 'onModeMenu'
  | 'onRecognize'
  | 'onRecognitionMode'
>;

const ignore = (): void => undefined;

/** What the key map knows of the modes. */
type KeyModeFacts = Pick<
  KeyViewFacts,
  'longMode' | 'autoScrolling' | 'autoStopKey' | 'recordingMode' | 'toolChosen' | 'recognitionOpen' | 'lineInProgress'
>;

const keyFactsWithoutModes: KeyModeFacts = {
  longMode: false,
  autoScrolling: false,
  autoStopKey: null,
  recordingMode: false,
  toolChosen: false,
  recognitionOpen: false,
  lineInProgress: false,
};

/** The mode items as they stand while no mode offers them: nothing chosen, nothing to undo, inert. */
const toolbarWithoutModes: ModeToolbarItems = {
  tool: null,
  canUndo: false,
  canRedo: false,
  onTool: ignore,
  onUndo: ignore,
  onRedo: ignore,
  recognitionOpen: false,
  recognitionMode: 'precise',
  modeMenuUp: false,
  modeMenuOpen: false,
  onModeMenu: ignore,
  onRecognize: ignore,
  onRecognitionMode: ignore,
};

export interface ModeParts {
  toolbar?: Partial<ModeToolbarItems>;
  /** What the key map needs to know of the mode when a key comes. */
  keyFacts?(): Partial<KeyModeFacts>;
  keys?: Partial<KeyActions>;
  layer?: { slot: LayerSlot; element: ReactElement | null };
}

function markupParts(ctx: ModeContext): ModeParts {
  const { markup, marks, modes } = ctx;
  const { stage, region } = ctx;
  const optionsRow = rowOf(ctx.layout, 'options');
  const aimRow = rowOf(ctx.layout, 'aim');
  const size = ctx.session.captureSize;
  return {
    toolbar: {
      tool: markup.tool,
      canUndo: markup.canUndo,
      canRedo: markup.canRedo,
      onTool: (tool) => {
        // Choosing a markup tool closes text recognition.
        ctx.rec.close();
        ctx.setMarkup((state) => toggleTool(state, tool));
      },
      onUndo: () => marks.editor.undoMarks(),
      onRedo: () => marks.editor.redoMarks(),
    },
    keyFacts: () => ({
      toolChosen: modes.read(markupMode).tool !== null,
      lineInProgress: modes.read(markupMode).lineInProgress,
    }),
    keys: {
      cancelLine: () => marks.tools.cancelLine(),
      finishLine: () => marks.tools.finishLine(),
      deleteMark: () =>
        marks.tools.deleteSelectedMark({
          marking: ctx.gesture.current().committed && modes.read(markupMode).tool !== null,
          recognitionOpen: modes.read(recognitionMode).open,
        }),
      undo: () => marks.editor.undoMarks(),
      redo: () => marks.editor.redoMarks(),
    },
    layer: {
      slot: 'under-chrome',
      element: ctx.committed ? (
        <MarkupStage
          key="markup"
          markup={marks}
          stage={stage}
          picture={ctx.picture}
          selection={region}
          stageSize={{ width: stage?.offsetWidth ?? size.width, height: stage?.offsetHeight ?? size.height }}
          optionsAt={optionsRow && !ctx.chipsHidden ? optionsRow.at : null}
          aimAt={aimRow && !ctx.chipsHidden ? aimRow.at : null}
          origin={ctx.span ? ctx.span.origin : { x: 0, y: 0 }}
          menuBounds={ctx.layout.menuBounds}
          recording={ctx.recording.on}
          hidden={ctx.recording.finished}
        />
      ) : null,
    },
  };
}

function recognitionParts(ctx: ModeContext): ModeParts {
  const { rec, marks, modes } = ctx;
  return {
    toolbar: {
      recognitionOpen: ctx.recognition.open,
      recognitionMode: rec.mode,
      modeMenuUp: ctx.modeMenuUp,
      modeMenuOpen: marks.state.openMenu === ocrModeMenu,
      onModeMenu: () => marks.editor.toggleMenu(ocrModeMenu),
      onRecognize: rec.toggle,
      onRecognitionMode: rec.start,
    },
    keyFacts: () => ({ recognitionOpen: modes.read(recognitionMode).open }),
    keys: {
      recognitionBack: rec.back,
      recognitionKey: (event) => handleRecognitionKey(event, rec, ctx.ocrLayer.current),
    },
    layer: {
      slot: 'over-chrome',
      element: (
        <RecognitionPieces
          key="recognition"
          rec={rec}
          region={ctx.region}
          committed={ctx.committed}
          chipAt={rowOf(ctx.layout, 'recognition')?.at ?? null}
          noteAt={rowOf(ctx.layout, 'hints')?.at ?? null}
          area={ctx.area}
          picture={{ canvas: ctx.pictureRef, captureSize: ctx.session.captureSize }}
          layerRef={ctx.ocrLayer}
          panelHost={ctx.editor ? ctx.editLayer : null}
        />
      ),
    },
  };
}

function longCaptureParts(ctx: ModeContext): ModeParts {
  const { longCapture, session, actions, modes } = ctx;
  const longError = (failure: unknown): void => session.showError(captureErrorMessage('error.long', failure));
  return {
    keyFacts: () => {
      const long = modes.read(longCaptureMode);
      return { longMode: long.on, autoScrolling: long.autoScrolling, autoStopKey: hostStopKeyAt(long, Date.now()) };
    },
    keys: {
      nudgePage: (key) => longCapture.nudge(key),
      stopAutoScroll: (key) => longCapture.stopAuto(key),
    },
    layer: {
      slot: 'under-chrome',
      element:
        ctx.longSelection && ctx.toolbarAt && !ctx.chipsHidden ? (
          <LongControls
            key="long"
            long={longCapture}
            toolbarAt={ctx.toolbarAt}
            selection={ctx.longSelection}
            screen={session.captureSize}
            captured={ctx.layout.overlayCaptured}
            docked={ctx.layout.docked}
            rows={ctx.layout.rows.map((row) => ({ x: row.at.x, y: row.at.y, width: row.width, height: row.height }))}
            noticeAt={rowOf(ctx.layout, 'notes')?.at ?? null}
            onCollapse={() => {
              ctx.marks.editor.setOpenMenu(null);
              ctx.collapse();
              recordStage('chrome', `collapse long auto:${ctx.long.autoScrolling}`);
            }}
            onEdit={() => void invoke('open_long_edit').catch(longError)}
            onRecognize={() => ctx.rec.start('precise')}
            onPin={() => void actions.pin()}
            onSave={() => void actions.save()}
            onCancel={() => session.close(session.keepClipboard())}
            onCopy={() => void actions.copy()}
            onError={longError}
          />
        ) : null,
    },
  };
}

function recordingParts(ctx: ModeContext): ModeParts {
  const { recording, session, layout, region, modes } = ctx;
  const caps = session.caps;
  return {
    keyFacts: () => ({ recordingMode: modes.read(recordingMode).on }),
    layer: {
      slot: 'under-chrome',
      element:
        recording.on && ctx.committed && region ? (
          <RecordingPieces
            key="recording"
            rec={ctx.recorder}
            hole={region}
            toolbarAt={ctx.toolbarAt && !ctx.chipsHidden ? ctx.toolbarAt : null}
            notesAt={!ctx.chipsHidden ? (rowOf(layout, 'notes')?.at ?? null) : null}
            rows={layout.rows}
            chipCase={chipCaseFor(
              ctx.editor || caps.excludesOverlay,
              ctx.span ? secondScreenBounds(ctx.span) : null,
              session.captureSize,
            )}
            area={ctx.area}
            canUndo={ctx.markup.canUndo}
            docked={layout.docked}
            onUndo={() => ctx.marks.editor.undoMarks()}
            onCollapse={(state) => {
              ctx.collapse();
              recordStage('chrome', `collapse rec ${state.phase} paused:${state.paused}`);
            }}
          />
        ) : null,
    },
  };
}

/** Every mode of the capture view, in the order their layers are drawn. */
export const captureModes: readonly ((ctx: ModeContext) => ModeParts)[] = [
  markupParts,
  longCaptureParts,
  recordingParts,
  recognitionParts,
];

/** The parts of every mode, gathered: toolbar items, key facts and actions, and layers by slot. */
export function gatherModes(ctx: ModeContext) {
  const parts = captureModes.map((parts) => parts(ctx));
  const layers = (slot: LayerSlot): (ReactElement | null)[] =>
    parts.filter((part) => part.layer?.slot === slot).map((part) => part.layer!.element);
  return {
    toolbar: parts.reduce<ModeToolbarItems>((items, part) => ({ ...items, ...part.toolbar }), toolbarWithoutModes),
    keyFacts: () => parts.reduce<KeyModeFacts>((facts, part) => ({ ...facts, ...part.keyFacts?.() }), keyFactsWithoutModes),
    keys: parts.reduce<Partial<KeyActions>>((keys, part) => ({ ...keys, ...part.keys }), {}),
    underChrome: layers('under-chrome'),
    overChrome: layers('over-chrome'),
  };
}
