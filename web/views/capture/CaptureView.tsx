// The capture overlay: paints the frozen picture of the monitor, lets the user
// pick a region by dragging or by clicking a snapped window or element,
// commits it to the host, and then offers the toolbar, the size badge and the
// key map. In editor mode it is the view of the long-capture editor window,
// committed from the start over the whole stitched picture.
//
// The view only wires its parts together and draws the stage: the session,
// snapping, the loupe, the keys and the accessibility card are hooks of their
// own, and the features that take over a committed region (mark-up, text
// panel, long capture, recording) write their state to the mode store and
// give their toolbar items, keys and layers through the mode registry
// (modeParts.tsx).

import { useEffect, useLayoutEffect, useRef, useState, type ReactElement } from 'react';
import { inHost } from '../../runtime/bridge';
import { useLanguage } from '../../runtime/language';
import { chipPlacement, coversCapture, displayedRegion } from './geometry';
import { gatherModes } from './modeParts';
import { recordStage } from './hostCalls';
import { longCaptureMode } from './modes/longCapture';
import { markupMode } from './modes/markup';
import { recognitionMode } from './modes/recognition';
import { recordingMode, recordingNote } from './modes/recording';
import { createModeStore, ModeStoreContext, useModeOf, type ModeStore } from './modes/store';
import { levelChip, shownRegion } from './selection';
import {
  AccessibilityHint,
  AdminHint,
  CollapseBubble,
  KeyHintChip,
  LevelChip,
  Loupe,
  SelectionFrame,
  SizeBadge,
  SnapHint,
  StageErrorLine,
  StageNotice,
} from './StageParts';
import { spanWanted } from './secondScreen';
import { stageClassName } from './stageClass';
import { rowOf, stageBox, stageLayout } from './stageLayout';
import { innerSize, screenArea } from './stageWindow';
import { useRecognition } from './textPanel/useRecognition';
import { Toolbar } from './Toolbar';
import { useAccessibilityCard } from './useAccessibilityCard';
import { useCaptureActions } from './useCaptureActions';
import { useCaptureKeys } from './useCaptureKeys';
import { useCaptureSession } from './useCaptureSession';
import { useGesture } from './useGesture';
import { useLoupe } from './useLoupe';
import { useRenderOnResize, useSelectionGuard } from './usePageListeners';
import { useControlFocus } from './controlFocus';
import { useSecondScreen } from './useSecondScreen';
import { useSelectionBeforePicture } from './useSelectionBeforePicture';
import { useSnapChain } from './useSnapChain';
import { useStagePointer } from './useStagePointer';
import { LongEditFrame } from './longcap/LongEditFrame';
import { useLongCapture } from './longcap/useLongCapture';
import { useMarkupEditor } from './markup/useMarkupEditor';
import { stageErrorWidth } from './recording/recordingGeometry';
import { useMicrophoneSupport, usePassThrough, useRecording } from './recording/useRecording';
import './capture.css';

interface CaptureViewProps {
  editor?: boolean;
  /** The modes' store; each view makes its own unless one is handed in. */
  modes?: ModeStore;
}

export function CaptureView({ editor = false, modes: givenModes }: CaptureViewProps): ReactElement {
  const language = useLanguage();
  const stageRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const noticeRef = useRef<HTMLDivElement>(null);
  const ocrLayerRef = useRef<HTMLDivElement>(null);
  const [ownModes] = useState(createModeStore);
  const modes = givenModes ?? ownModes;
  const [markup, setMarkup] = useModeOf(modes, markupMode);
  const [long] = useModeOf(modes, longCaptureMode);
  const [recording] = useModeOf(modes, recordingMode);
  const [recognition] = useModeOf(modes, recognitionMode);
  const [collapsed, setCollapsed] = useState(false);
  const [editLayer, setEditLayer] = useState<HTMLDivElement | null>(null);
  const [noticeHeight, setNoticeHeight] = useState(28);

  const gesture = useGesture(editor);
  const session = useCaptureSession({
    editor,
    stage: stageRef,
    canvas: canvasRef,
    gesture,
    modes,
    onBegan: () => {
      rec.close();
      snap.reset();
      pointer.reset();
      loupe.reset();
      secondScreen.forget();
      accessibility.recheck();
    },
    onPreviewReady: () => snap.refreshTargets(),
    onCommitted: () => {
      loupe.clear();
      // A newly committed region leaves long capture.
      modes.write(longCaptureMode, (state) => ({ ...state, on: false }));
    },
  });
  const rec = useRecognition({
    editor,
    modes,
    closeKeepingClipboard: () => session.close(true),
    keepClipboard: () => session.setKeepClipboard(),
    dropTool: () => setMarkup((state) => ({ ...state, tool: null })),
    // The capture window has one open menu at a time, held by the markup editor with its outside-press rule.
    closeMenu: () => marks.editor.setOpenMenu(null),
  });
  const accessibility = useAccessibilityCard();
  const snap = useSnapChain({ gesture, trusted: accessibility.trustedNow, onTargets: () => pointer.targetsArrived() });
  const loupe = useLoupe({ stage: stageRef, gesture, picture: session.pictureNow, showError: session.showError });
  const region = shownRegion(gesture.state);
  const unpainted = !editor && session.picture.width === 0;
  // The region dragged or chosen, not the window under a resting pointer: what the user's hand made.
  useSelectionBeforePicture(unpainted, displayedRegion(gesture.state.committed, gesture.state.selection, null));
  const marks = useMarkupEditor({
    modes,
    stageRef,
    canvasRef,
    selection: gesture.state.committed ? region : null,
    recording: recording.on,
    showError: session.showError,
    marksSent: session.dropKeepClipboard,
  });
  const recorder = useRecording({
    modes,
    stageRef,
    gesture,
    marks,
    showError: session.showError,
    closeView: (keep) => session.close(keep),
    keepClipboard: session.keepClipboard,
  });
  useMicrophoneSupport(modes, recording.on);
  const actions = useCaptureActions(
    session,
    gesture,
    modes,
    () => marks.flush(),
    () => recorder.control.enter(),
    () => rec.close(),
  );
  // Closing in record mode lets the recording go first.
  const closeView = (): void => (modes.read(recordingMode).on ? recorder.control.close() : session.close(session.keepClipboard()));
  useSelectionGuard();
  useControlFocus();
  useRenderOnResize();
  const pointer = useStagePointer({
    stage: stageRef,
    gesture,
    targets: snap.targets,
    targetsKnown: snap.targetsKnown,
    toolChosen: markup.tool !== null,
    updateLoupe: loupe.update,
    snapAt: snap.snapAt,
    commitRegion: session.commitRegion,
    quickCopy: actions.quickCopy,
    markup: marks,
  });

  // Layout of this render.
  const { caps, captureSize, stageError } = session;
  const inner = innerSize();
  const area = screenArea();
  const isCommitted = gesture.state.committed;
  const secondScreen = useSecondScreen({
    wanted: spanWanted({
      committed: isCommitted,
      wholeScreen: region !== null && coversCapture(region, captureSize),
      overlayCaptured: !caps.excludesOverlay && !editor,
    }),
    caps: `${caps.excludesOverlay}/${caps.continuousBackend}`,
    area: [area.left, area.top, area.right, area.bottom].join(','),
  });
  const { span } = secondScreen;
  const layout = stageLayout({
    region,
    committed: isCommitted,
    captureSize,
    picture: session.picture,
    area,
    excludesOverlay: caps.excludesOverlay,
    editor,
    longMode: long.on,
    longNotice: long.on && (long.notice || long.copying) && !editor,
    recordingMode: recording.on,
    recordingFinished: recording.finished,
    recordingNote: recordingNote(recording) !== null,
    recognitionOpen: recognition.open,
    recognitionLayer: recognition.layer,
    languageNote: recognition.note,
    toolChosen: markup.tool !== null,
    markup: {
      drawingLine: marks.state.line !== null,
      drawingRect: markup.tool === 'rect' && marks.state.draft?.kind === 'box',
      editingText: markup.tool === 'text' && marks.state.editingText !== null,
      canDeleteCurrent: marks.canDeleteCurrent(),
      aimHint: markup.tool === 'text' && marks.state.options.textKind === 'text' && marks.state.editingText === null,
    },
    stageError: stageError !== null,
    noticeHeight,
    span,
  });
  const { docked, bubble, badge, dockDetail } = layout;
  const chip = levelChip(gesture.state);
  const hovered = gesture.state.hovered;
  const choosing = !isCommitted && gesture.state.selection === null;
  const chipsHidden = docked && collapsed;

  useEffect(() => {
    if (inHost()) recordStage('dock-layout', dockDetail);
  }, [dockDetail]);

  useLayoutEffect(() => {
    const height = noticeRef.current ? Math.ceil(noticeRef.current.getBoundingClientRect().height) : 0;
    if (height > 0 && Math.abs(height - noticeHeight) > 0.5) setNoticeHeight(height);
  });

  const stageClass = stageClassName({
    committed: isCommitted,
    editor,
    tool: markup.tool,
    longCapture: long.on,
    recording: recording.on,
    recordingFinished: recording.finished,
    typing: markup.tool === 'text' && marks.state.options.textKind === 'text',
    unpainted,
  });
  const toolbarRow = rowOf(layout, 'toolbar');
  const longSelection = long.on && isCommitted && region ? region : null;
  const longCapture = useLongCapture({
    modes,
    on: long.on && !editor,
    passThrough: !recognition.open,
    selection: longSelection,
    screen: captureSize,
    docked,
    chromeKey: `${toolbarRow?.at.x},${toolbarRow?.at.y},${collapsed}`,
    onLateEnter: () => {
      if (!recognition.open) void actions.copy();
    },
  });
  const hintRow = rowOf(layout, 'hints');
  const noticeRow = rowOf(layout, 'notice');
  // The recognition mode menu opens upward when the room below the toolbar is short.
  const toolbarBottom = (toolbarRow?.at.y ?? 0) + 38;
  const roomBelow = area.bottom - 8 - toolbarBottom;
  const modeMenuUp = roomBelow < 150 && toolbarBottom - (area.top + 8) > roomBelow;
  const noticeWidth = recording.on && region ? stageErrorWidth(region) : (noticeRow?.width ?? 0);
  usePassThrough(stageRef, {
    on: recording.on && isCommitted && region !== null && !editor,
    finished: recording.finished,
    hole: region,
    drawing: markup.tool !== null,
    dragging: recording.moveDragging,
    offset: span ? span.origin : { x: 0, y: 0 },
  });
  const chipAt = hovered ? chipPlacement(hovered, inner) : null;

  const modeParts = gatherModes({
    editor,
    modes,
    markup,
    setMarkup,
    long,
    recording,
    recognition,
    session,
    gesture,
    actions,
    marks,
    rec,
    recorder,
    longCapture,
    layout,
    region,
    committed: isCommitted,
    toolbarAt: toolbarRow?.at ?? null,
    chipsHidden,
    longSelection,
    modeMenuUp,
    stage: stageRef.current,
    picture: canvasRef.current,
    pictureRef: canvasRef,
    ocrLayer: ocrLayerRef,
    editLayer,
    span,
    area,
    collapse: () => setCollapsed(true),
    showError: session.showError,
  });
  useCaptureKeys({
    view: () => ({
      committed: gesture.current().committed,
      editorMode: editor,
      keepClipboard: session.keepClipboard(),
      ...modeParts.keyFacts(),
    }),
    commitInFlight: session.commitInFlight,
    setShift: gesture.setShift,
    wheel: snap.wheel,
    actions: {
      close: closeView,
      // Escape in record mode closes through the recording, which waits for a running save or copy.
      flushAndClose: (flush) => (modes.read(recordingMode).on ? closeView() : actions.flushAndClose(flush)),
      stepLevel: snap.stepWrap,
      copy: () => void actions.copy(),
      copyColour: () => void loupe.copyColour(),
      switchColourFormat: loupe.switchFormat,
      ...modeParts.keys,
    },
  });

  const toolbar =
    isCommitted && toolbarRow && !chipsHidden && !longSelection && !recording.on ? (
      <Toolbar
        left={toolbarRow.at.x}
        top={toolbarRow.at.y}
        editorMode={editor}
        docked={docked}
        {...modeParts.toolbar}
        onPiece={actions.openPiece}
        onPin={() => void actions.pin()}
        onSave={() => void actions.save()}
        onClose={closeView}
        onCopy={() => void actions.copy()}
        onCollapse={() => {
          setMarkup((state) => ({ ...state, tool: null }));
          setCollapsed(true);
          recordStage('chrome', `collapse rec:${recording.on} long:${long.on}`);
        }}
      />
    ) : null;
  const hints =
    layout.hintMode && layout.hintChip && hintRow && !chipsHidden ? (
      <KeyHintChip
        mode={layout.hintMode}
        at={hintRow.at}
        vertical={longCapture.direction === 'vertical'}
        autoScrolling={long.autoScrolling}
        stitchStopped={long.stopped}
        lineType={marks.state.options.lineMode}
      />
    ) : null;

  const stageElement = (
    <div
      className={stageClass}
      lang={language}
      data-tool={markup.tool ?? ''}
      ref={stageRef}
      style={stageBox(editor, captureSize, span)}
      onMouseDown={pointer.onMouseDown}
      onMouseMove={pointer.onMouseMove}
      onMouseUp={pointer.onMouseUp}
      onContextMenu={(event) => {
        // A right click finishes typing.
        if (markup.tool === 'text' && marks.state.editingText !== null) {
          event.preventDefault();
          marks.editor.endTextEditing();
        }
      }}
    >
      {/* Starts at 0 x 0 (a canvas is 300 x 150 by default), which marks the preview as not painted yet. */}
      <canvas ref={canvasRef} width={0} height={0} draggable={false} />
      {loupe.data && !isCommitted ? <Loupe data={loupe.data} text={loupe.text} copied={loupe.copied} /> : null}
      {layout.plates.map((plate) => (
        <div
          key={`${plate.x},${plate.y}`}
          className="shade-plate"
          style={{ left: plate.x, top: plate.y, width: plate.width, height: plate.height }}
        />
      ))}
      {!region && !editor && !span ? <div className="shade" /> : null}
      {region && !editor ? (
        <SelectionFrame
          region={region}
          outside={layout.overlayCaptured || layout.spanning}
          hidden={layout.overlayCaptured && layout.wholeScreen && !layout.spanning}
          // The shade plates dim the capture area while spanning; a shadow would dim the second screen
          // as well. In the recording views the window shades round the selection beneath the page
          // (the host's shade_round_overlay), or shows the frozen picture there already shaded.
          shade={!layout.spanning && !(isCommitted && recording.on)}
        />
      ) : null}
      {badge ? <SizeBadge text={badge.text} at={badge.at} /> : null}
      {modeParts.underChrome}
      {bubble && collapsed ? (
        <CollapseBubble
          at={bubble}
          recording={recording.on && recording.phase === 'recording'}
          onExpand={() => {
            setCollapsed(false);
            recordStage('chrome', 'expand');
          }}
        />
      ) : null}
      {editor ? null : toolbar}
      {editor ? null : hints}
      {modeParts.overChrome}
      {stageError && noticeRow ? (
        <StageNotice message={stageError} at={noticeRow.at} width={noticeWidth} noticeRef={noticeRef} asNote={recording.on} />
      ) : null}
      {choosing && chipAt && chip && !chipsHidden ? <LevelChip at={chipAt} level={chip.level} count={chip.count} /> : null}
      {choosing && chipAt && snap.snapHint !== 'none' && !chipsHidden ? (
        <SnapHint at={chip ? { x: chipAt.x, y: chipAt.y + 34 } : chipAt} fading={snap.snapHint === 'fading'} />
      ) : null}
      {snap.adminHint ? <AdminHint onDismiss={snap.dismissAdminHint} /> : null}
      {choosing && accessibility.trusted === false && !accessibility.hintOff ? (
        <AccessibilityHint onOpen={accessibility.open} onNever={accessibility.never} />
      ) : null}
      {stageError && !region ? <StageErrorLine message={stageError} /> : null}
    </div>
  );
  return (
    <ModeStoreContext.Provider value={modes}>
      {editor ? (
        <LongEditFrame
          size={session.picture ? captureSize : null}
          language={language}
          chrome={<>{toolbar}{hints}</>}
          layerRef={setEditLayer}
        >
          {stageElement}
        </LongEditFrame>
      ) : (
        stageElement
      )}
    </ModeStoreContext.Provider>
  );
}
