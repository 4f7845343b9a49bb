// The capture overlay: paints the frozen picture of the monitor, lets the user
// pick a region by dragging or by clicking a snapped window or element,
// commits it to the host, and then offers the toolbar, the size badge and the
// key map. In editor mode it is the view of the long-capture editor window,
// committed from the start over the whole stitched picture.

import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type ReactElement } from 'react';
import { inHost, invoke, useHostEvent } from '../../runtime/bridge';
import type { PageMessage } from '../../runtime/i18n';
import { useLanguage } from '../../runtime/language';
import { adoptGeneration, pageGeneration } from './generation';
import {
  chipPlacement,
  coversCapture,
  firstContaining,
  readRects,
  stagePoint,
  type Point,
  type Rect,
  type Size,
} from './geometry';
import {
  capsDetail,
  defaultCapabilities,
  ignoreFailure,
  isNothingCaptured,
  readCapabilities,
  recordStage,
  type Capabilities,
} from './hostCalls';
import { cancelsKey, decideKey, targetFacts, type KeyAction } from './keymap';
import { colourText, nextColourFormat, picturePixel, placeLoupe, readCells, type ColourFormat, type LoupeData } from './loupe';
import { afterPaint, paintPreview, readPreview, releasePreview } from './preview';
import {
  applyChain,
  canStepLevel,
  committed as markCommitted,
  hoverWindow,
  initialGesture,
  levelChip,
  move,
  press,
  release,
  rememberClickCommit,
  shownRegion,
  stepLevel,
  type GestureEffect,
  type GestureState,
} from './selection';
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
import { captureErrorMessage } from './texts';
import { Toolbar, type MarkupTool, type OuterPiece } from './Toolbar';
import { rowOf, stageBox, stageLayout } from './stageLayout';
import { innerSize, readAxHintOff, rectKey, screenArea, storeAxHintOff } from './stageWindow';
import { useSecondScreen } from './useSecondScreen';
import './capture.css';

const snapHintFadeMs = 8000;
const snapHintGoneMs = 8200;
const wheelStepGapMs = 110;
const axPollMs = 1500;
const axPollLimit = 40;

interface CaptureViewProps {
  editor?: boolean;
}

type SnapHintPhase = 'none' | 'shown' | 'fading';

/** What the view keeps between renders without drawing it. */
interface LiveValues {
  pending: Rect | null;
  keepClipboard: boolean;
  targets: Rect[];
  targetsToken: number;
  chainToken: number;
  chainBusy: boolean;
  chainNext: Point | null;
  loupeToken: number;
  loupeBusy: boolean;
  snapShown: boolean;
  timers: ReturnType<typeof setTimeout>[];
  lastWheel: number;
  picture: Size;
  axPolls: number;
  /** False once the view is gone, so late replies stop touching the host. */
  mounted: boolean;
}

function startGesture(editor: boolean): GestureState {
  return editor ? { ...initialGesture(), committed: true } : initialGesture();
}

/** Presses inside these keep their default handling (focus, text selection, dragging). */
const interactiveTargets = 'button, a, input, textarea, .ocr-layer, .ocr-panel';

export function CaptureView({ editor = false }: CaptureViewProps): ReactElement {
  const language = useLanguage();
  const stageRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const noticeRef = useRef<HTMLDivElement>(null);

  const [gesture, setGestureState] = useState<GestureState>(() => startGesture(editor));
  const gestureRef = useRef(gesture);
  const setGesture = (next: GestureState): void => {
    gestureRef.current = next;
    setGestureState(next);
  };

  const [caps, setCaps] = useState<Capabilities>(defaultCapabilities);
  const [captureSize, setCaptureSizeState] = useState<Size>(innerSize);
  const captureSizeRef = useRef(captureSize);
  const setCaptureSize = (size: Size): void => {
    captureSizeRef.current = size;
    setCaptureSizeState(size);
  };
  const [picture, setPicture] = useState<Size>({ width: 0, height: 0 });
  const [stageError, setStageError] = useState<PageMessage | null>(null);
  const [tool, setTool] = useState<MarkupTool | null>(null);
  const [axTrusted, setAxTrustedState] = useState<boolean | null>(null);
  const axTrustedRef = useRef<boolean | null>(null);
  const setAxTrusted = (value: boolean): void => {
    axTrustedRef.current = value;
    setAxTrustedState(value);
  };
  const [axHintOff, setAxHintOff] = useState(readAxHintOff);
  const [snapHint, setSnapHint] = useState<SnapHintPhase>('none');
  const [adminHint, setAdminHint] = useState<Rect | null>(null);
  const adminDismissed = useRef<string | null>(null);
  const [loupe, setLoupeState] = useState<LoupeData | null>(null);
  const [format, setFormat] = useState<ColourFormat>('hex');
  const [copiedColour, setCopiedColour] = useState<string | null>(null);
  const [collapsed, setCollapsed] = useState(false);
  const [noticeHeight, setNoticeHeight] = useState(28);
  const [, setLayoutTick] = useState(0);

  const live = useRef<LiveValues>({
    pending: null,
    keepClipboard: false,
    targets: [],
    targetsToken: 0,
    chainToken: 0,
    chainBusy: false,
    chainNext: null,
    loupeToken: 0,
    loupeBusy: false,
    snapShown: false,
    timers: [],
    lastWheel: 0,
    picture: { width: 0, height: 0 },
    axPolls: 0,
    mounted: true,
  }).current;

  // The modes of subsystems not in this build never switch on here; their
  // pieces set these once they exist.
  const longMode = false;
  const recordingMode = false;
  const recognitionOpen = false;

  const loupeRef = useRef<LoupeData | null>(null);
  // The "copied" note belongs to one colour, so another colour clears it.
  const setLoupe = (next: LoupeData | null): void => {
    const previous = loupeRef.current;
    if (!previous || !next || previous.r !== next.r || previous.g !== next.g || previous.b !== next.b) {
      setCopiedColour(null);
    }
    loupeRef.current = next;
    setLoupeState(next);
  };

  const setShift = (held: boolean): void => {
    if (gestureRef.current.shiftHeld !== held) setGesture({ ...gestureRef.current, shiftHeld: held });
  };

  const clearTimers = (): void => {
    live.timers.forEach((timer) => clearTimeout(timer));
    live.timers = [];
  };

  const askTrusted = (): Promise<boolean> =>
    invoke('accessibility_trusted').then(
      (reply) => {
        setAxTrusted(reply === true);
        return reply === true;
      },
      () => {
        setAxTrusted(false);
        return false;
      },
    );

  const close = (keepClipboard: boolean): void => {
    if (editor) ignoreFailure(invoke('close_long_edit', { keepClipboard }));
    else ignoreFailure(invoke('cancel_capture', { keepClipboard }));
    // The host hides the window now; until then its own copy of the frozen frame shows beneath the page.
    if (canvasRef.current) releasePreview(canvasRef.current);
  };
  const closeAfterCopy = (): void => close(true);

  // The markup editor sends its marks here before copy, pin, save and close.
  // This build has no markup editor, so there are never marks to send.
  const flushMarks = async (): Promise<void> => undefined;

  const refreshTargets = (): void => {
    const token = live.targetsToken;
    invoke('window_targets').then(
      (reply) => {
        if (token === live.targetsToken) live.targets = readRects(reply);
      },
      () => {
        if (token === live.targetsToken) live.targets = [];
      },
    );
  };

  const commitRegion = async (requested: Rect): Promise<boolean> => {
    const canvas = canvasRef.current;
    const box = stageRef.current?.getBoundingClientRect();
    if (!canvas || canvas.width === 0 || !box || box.width <= 0 || box.height <= 0) {
      live.pending = requested;
      return false;
    }
    live.pending = null;
    const size = captureSizeRef.current;
    const region = coversCapture(requested, size) ? { x: 0, y: 0, width: size.width, height: size.height } : requested;
    const generation = pageGeneration();
    try {
      await invoke('commit_selection', { ...region, stageWidth: box.width, stageHeight: box.height });
    } catch (failure) {
      if (isNothingCaptured(failure)) live.pending = requested;
      else setStageError(captureErrorMessage('error.action', failure));
      return false;
    }
    if (generation !== pageGeneration()) return false;
    setGesture(markCommitted(gestureRef.current));
    setLoupe(null);
    return true;
  };

  const loadPreview = async (): Promise<void> => {
    const generation = pageGeneration();
    const current = (): boolean => live.mounted && generation === pageGeneration();
    try {
      const reply = await invoke('preview_rgba');
      if (!current()) return;
      const preview = readPreview(reply);
      const canvas = canvasRef.current;
      if (!canvas || !preview || !paintPreview(canvas, preview)) return;
      live.picture = { width: preview.width, height: preview.height };
      setPicture(live.picture);
      setStageError(null);
      await afterPaint();
      if (!current()) return;
      if (editor) {
        const ratio = window.devicePixelRatio || 1;
        const size = { width: preview.width / ratio, height: preview.height / ratio };
        setCaptureSize(size);
        setGesture({ ...gestureRef.current, selection: { x: 0, y: 0, ...size }, committed: true });
      } else {
        const stage = stageRef.current;
        if (stage && stage.offsetWidth > 0 && stage.offsetHeight > 0) {
          setCaptureSize({ width: stage.offsetWidth, height: stage.offsetHeight });
        }
        ignoreFailure(invoke('reveal_overlay', { generation }));
      }
      if (live.pending) await commitRegion(live.pending);
    } catch (failure) {
      if (!isNothingCaptured(failure)) setStageError(captureErrorMessage('error.shown', failure));
    }
  };

  const showSnapHint = (): void => {
    live.snapShown = true;
    setSnapHint('shown');
    live.timers.push(setTimeout(() => setSnapHint('fading'), snapHintFadeMs));
    live.timers.push(setTimeout(() => setSnapHint('none'), snapHintGoneMs));
  };

  const readShift = async (): Promise<void> => {
    try {
      const state = await invoke('modifier_state');
      if (state && state.known) setShift(state.shift === true);
    } catch {
      // The last known Shift state stays.
    }
  };

  const chainIsStale = (token: number): boolean =>
    token !== live.chainToken || gestureRef.current.dragStart !== null || gestureRef.current.committed;

  const snapAt = async (point: Point): Promise<void> => {
    const target = firstContaining(live.targets, point);
    if (axTrustedRef.current !== true || target === null) {
      setGesture(hoverWindow(gestureRef.current, target));
      return;
    }
    if (live.chainBusy) {
      live.chainNext = point;
      return;
    }
    live.chainBusy = true;
    const token = live.chainToken;
    try {
      const reply = await invoke('element_chain', point);
      if (!chainIsStale(token)) {
        await readShift();
        const state = gestureRef.current;
        if (!chainIsStale(token) && !(state.shiftHeld && state.hovered)) {
          if (reply?.elevated === true) {
            setGesture(applyChain(state, target, []));
            if (adminDismissed.current !== rectKey(target)) setAdminHint(target);
          } else {
            setAdminHint(null);
            setGesture(applyChain(state, target, readRects(reply?.levels)));
            if (reply?.controls === false && !live.snapShown) showSnapHint();
          }
        }
      }
    } catch {
      if (!chainIsStale(token)) setGesture(hoverWindow(gestureRef.current, target));
    } finally {
      if (token === live.chainToken) live.chainBusy = false;
    }
    const next = live.chainNext;
    live.chainNext = null;
    if (next && !chainIsStale(token)) {
      await readShift();
      const state = gestureRef.current;
      if (!(state.shiftHeld && state.hovered)) await snapAt(next);
    }
  };

  const updateLoupe = (point: Point): void => {
    const stage = stageRef.current;
    if (live.loupeBusy || !stage) return;
    const box = stage.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    const pixel = picturePixel(point, { width: stage.offsetWidth, height: stage.offsetHeight }, live.picture);
    if (!pixel) return;
    const spot = placeLoupe(point, screenArea());
    live.loupeBusy = true;
    const token = live.loupeToken;
    invoke('loupe_pixels', pixel)
      .then(
        (reply) => {
          if (token !== live.loupeToken || gestureRef.current.committed) return;
          const cells = readCells(reply?.cells);
          setLoupe(cells ? { left: spot.x, top: spot.y, r: reply.r, g: reply.g, b: reply.b, cells } : null);
        },
        () => {
          if (token === live.loupeToken) setLoupe(null);
        },
      )
      .finally(() => {
        if (token === live.loupeToken) live.loupeBusy = false;
      });
  };

  const copy = async (): Promise<void> => {
    if (recordingMode || longMode) return;
    try {
      await flushMarks();
      await invoke('copy_current');
      closeAfterCopy();
    } catch (failure) {
      setStageError(captureErrorMessage('error.copy', failure));
    }
  };

  const pin = async (): Promise<void> => {
    try {
      await flushMarks();
      await invoke('pin_current');
      closeAfterCopy();
    } catch (failure) {
      setStageError(captureErrorMessage('error.pin', failure));
    }
  };

  const save = async (): Promise<void> => {
    try {
      await flushMarks();
      if ((await invoke('save_png')) === true) closeAfterCopy();
    } catch (failure) {
      setStageError(captureErrorMessage('error.save', failure));
    }
  };

  const quickCopy = async (region: Rect): Promise<void> => {
    if (!gestureRef.current.committed && !(await commitRegion(region))) return;
    await copy();
  };

  const colourNow = (): string =>
    loupe && !gestureRef.current.committed ? colourText(loupe.r, loupe.g, loupe.b, format) : '';

  const copyColour = async (): Promise<void> => {
    const text = colourNow();
    if (text === '') {
      setStageError(captureErrorMessage('error.no.color', ''));
      return;
    }
    try {
      const written = await invoke('copy_color', { text });
      setCopiedColour(typeof written === 'string' ? written : null);
    } catch (failure) {
      setCopiedColour(null);
      setStageError(captureErrorMessage('error.copyColor', failure));
    }
  };

  /** Entries into pieces of other subsystems: the host answers whether they are in this build. */
  const openPiece = (piece: OuterPiece): void => {
    const probe =
      piece === 'recognition'
        ? invoke('recognize_text')
        : piece === 'long'
          ? invoke('stop_long_stitch')
          : invoke('record_status');
    probe.catch((failure: unknown) => setStageError(captureErrorMessage('error.action', failure)));
  };

  const chooseTool = (next: MarkupTool): void => setTool((current) => (current === next ? null : next));

  const runKey = (action: KeyAction): void => {
    switch (action.kind) {
      case 'close':
        close(live.keepClipboard);
        break;
      case 'flush-and-close':
        void (action.flush ? flushMarks() : Promise.resolve())
          .catch(() => undefined)
          .then(() => close(live.keepClipboard));
        break;
      case 'step-level':
        setGesture(stepLevel(gestureRef.current, 'wrap'));
        break;
      case 'copy':
        void copy();
        break;
      case 'copy-colour':
        void copyColour();
        break;
      case 'switch-colour-format':
        setFormat(nextColourFormat);
        break;
      default:
        // Line drawing, mark deletion, undo and redo, recognition keys and
        // automatic scrolling belong to pieces not in this build.
        break;
    }
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    setShift(event.shiftKey);
    if (event.isComposing) return;
    const action = decideKey(
      {
        key: event.key,
        shift: event.shiftKey,
        control: event.ctrlKey,
        meta: event.metaKey,
        alt: event.altKey,
        composing: event.isComposing,
        ...targetFacts(event.target),
      },
      {
        committed: gestureRef.current.committed,
        editorMode: editor,
        longMode,
        autoScrolling: false,
        recordingMode,
        toolChosen: tool !== null,
        recognitionOpen,
        lineInProgress: false,
        keepClipboard: live.keepClipboard,
      },
    );
    if (cancelsKey(action)) event.preventDefault();
    runKey(action);
  };

  const onWheel = (event: WheelEvent): void => {
    if (!canStepLevel(gestureRef.current)) return;
    event.preventDefault();
    const now = Date.now();
    if (now - live.lastWheel < wheelStepGapMs) return;
    live.lastWheel = now;
    setGesture(stepLevel(gestureRef.current, event.deltaY < 0 ? 'outer' : 'inner'));
  };

  const began = (payload: unknown): void => {
    adoptGeneration(payload);
    live.targetsToken += 1;
    live.chainToken += 1;
    live.loupeToken += 1;
    live.chainBusy = false;
    live.chainNext = null;
    live.loupeBusy = false;
    live.pending = null;
    live.keepClipboard = false;
    live.targets = [];
    live.snapShown = false;
    clearTimers();
    secondScreen.forget();
    setGesture({ ...startGesture(editor), shiftHeld: gestureRef.current.shiftHeld });
    setCaptureSize(innerSize());
    setStageError(null);
    setTool(null);
    setLoupe(null);
    setSnapHint('none');
    setAdminHint(null);
    void askTrusted();
  };

  const previewReady = (payload: unknown): void => {
    adoptGeneration(payload);
    void loadPreview();
    refreshTargets();
  };

  // Listeners installed once reach the current render's handlers through this.
  const latest = useRef({ onKeyDown, onWheel, setShift });
  latest.current = { onKeyDown, onWheel, setShift };

  useHostEvent('capture-began', (event) => began(event.payload));
  useHostEvent('preview-ready', (event) => previewReady(event.payload));
  // "monitors-changed" and scale changes reach the layout through the second-screen hook.

  useEffect(() => {
    if (!inHost()) return undefined;
    live.mounted = true;
    invoke('capture_generation')
      .then(adoptGeneration, () => undefined)
      .finally(() => void loadPreview());
    invoke('capture_caps').then(
      (reply) => {
        setCaps(readCapabilities(reply));
        recordStage('caps', capsDetail(reply));
      },
      () => undefined,
    );
    void askTrusted();

    const keyDown = (event: KeyboardEvent): void => latest.current.onKeyDown(event);
    const keyUp = (event: KeyboardEvent): void => latest.current.setShift(event.shiftKey);
    const wheel = (event: WheelEvent): void => latest.current.onWheel(event);
    const guard = (event: Event): void => {
      const target = event.target;
      if (target instanceof Element && target.closest(interactiveTargets)) return;
      event.preventDefault();
      window.getSelection()?.removeAllRanges();
    };
    const resized = (): void => setLayoutTick((tick) => tick + 1);
    window.addEventListener('keydown', keyDown);
    window.addEventListener('keyup', keyUp);
    window.addEventListener('wheel', wheel, { passive: false });
    window.addEventListener('resize', resized);
    for (const type of ['selectstart', 'dragstart', 'mousedown']) document.addEventListener(type, guard, true);
    return () => {
      window.removeEventListener('keydown', keyDown);
      window.removeEventListener('keyup', keyUp);
      window.removeEventListener('wheel', wheel);
      window.removeEventListener('resize', resized);
      for (const type of ['selectstart', 'dragstart', 'mousedown']) document.removeEventListener(type, guard, true);
      clearTimers();
      live.mounted = false;
      ignoreFailure(invoke('set_long_scroll', { on: false, chrome: [] }));
      ignoreFailure(invoke('stop_long_stitch'));
    };
    // Runs once per mount; the handlers above read the latest render through refs.
  }, []);

  const pointOf = (event: MouseEvent): Point | null => {
    const stage = stageRef.current;
    if (!stage) return null;
    return stagePoint({ x: event.clientX, y: event.clientY }, stage.getBoundingClientRect(), {
      width: stage.offsetWidth,
      height: stage.offsetHeight,
    });
  };

  const runEffects = (effects: readonly GestureEffect[]): void => {
    for (const effect of effects) {
      if (effect.kind === 'loupe') updateLoupe(effect.point);
      else if (effect.kind === 'snap') void snapAt(effect.point);
      else if (effect.kind === 'quick-copy') void quickCopy(effect.region);
      else if (effect.kind === 'commit') {
        void commitRegion(effect.region).then((ok) => {
          if (ok && effect.byClick) setGesture(rememberClickCommit(gestureRef.current, effect.region, Date.now()));
        });
      }
    }
  };

  const onMouseDown = (event: MouseEvent): void => {
    const point = pointOf(event);
    if (!point) return;
    const step = press(gestureRef.current, {
      point,
      leftButton: event.button === 0,
      targets: live.targets,
      now: Date.now(),
      toolChosen: tool !== null,
    });
    setGesture(step.state);
    runEffects(step.effects);
  };
  const onMouseMove = (event: MouseEvent): void => {
    const point = pointOf(event);
    if (!point) return;
    const step = move(gestureRef.current, point);
    if (step.state !== gestureRef.current) setGesture(step.state);
    runEffects(step.effects);
  };
  const onMouseUp = (event: MouseEvent): void => {
    const point = pointOf(event);
    if (!point) return;
    const step = release(gestureRef.current, point);
    setGesture(step.state);
    runEffects(step.effects);
  };

  // Layout of this render.
  const inner = innerSize();
  const area = screenArea();
  const region = shownRegion(gesture);
  const isCommitted = gesture.committed;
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
    picture,
    area,
    excludesOverlay: caps.excludesOverlay,
    editor,
    longMode,
    recordingMode,
    recognitionOpen,
    toolChosen: tool !== null,
    stageError: stageError !== null,
    noticeHeight,
    span,
  });
  const { docked, bubble, badge, dockDetail } = layout;
  const chip = levelChip(gesture);
  const hovered = gesture.hovered;
  const choosing = !isCommitted && gesture.selection === null;
  const chipsHidden = docked && collapsed;

  useEffect(() => {
    if (inHost()) recordStage('dock-layout', dockDetail);
  }, [dockDetail]);

  useLayoutEffect(() => {
    const height = noticeRef.current ? Math.ceil(noticeRef.current.getBoundingClientRect().height) : 0;
    if (height > 0 && Math.abs(height - noticeHeight) > 0.5) setNoticeHeight(height);
  });

  const stageClass = [
    'stage',
    isCommitted ? 'done' : '',
    isCommitted && (tool === 'cover' || tool === 'erase') ? 'marking pass-draw' : '',
    isCommitted && (tool === 'rect' || tool === 'pen' || tool === 'arrow') ? 'marking' : '',
    editor ? 'long-edit-stage' : '',
  ]
    .filter(Boolean)
    .join(' ');
  const stageStyle = stageBox(editor, captureSize, span);

  const toolbarRow = rowOf(layout, 'toolbar');
  const hintRow = rowOf(layout, 'hints');
  const noticeRow = rowOf(layout, 'notice');
  const chipAt = hovered ? chipPlacement(hovered, inner) : null;
  const currentColour = colourNow();

  return (
    <div
      className={stageClass}
      lang={language}
      data-tool={tool ?? ''}
      ref={stageRef}
      style={stageStyle}
      onMouseDown={onMouseDown}
      onMouseMove={onMouseMove}
      onMouseUp={onMouseUp}
    >
      {/* Starts at 0 x 0 (a canvas is 300 x 150 by default), which marks the preview as not painted yet. */}
      <canvas ref={canvasRef} width={0} height={0} draggable={false} />
      {loupe && !isCommitted ? (
        <Loupe data={loupe} text={currentColour} copied={copiedColour !== null && copiedColour === currentColour} />
      ) : null}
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
          spanning={layout.spanning}
        />
      ) : null}
      {badge ? <SizeBadge text={badge.text} at={badge.at} /> : null}
      {bubble && collapsed ? (
        <CollapseBubble
          at={bubble}
          recording={false}
          onExpand={() => {
            setCollapsed(false);
            recordStage('chrome', 'expand');
          }}
        />
      ) : null}
      {isCommitted && toolbarRow && !chipsHidden ? (
        <Toolbar
          left={toolbarRow.at.x}
          top={toolbarRow.at.y}
          tool={tool}
          editorMode={editor}
          docked={docked}
          canUndo={false}
          canRedo={false}
          recognitionOpen={recognitionOpen}
          onTool={chooseTool}
          onUndo={() => undefined}
          onRedo={() => undefined}
          onPiece={openPiece}
          onPin={() => void pin()}
          onSave={() => void save()}
          onClose={() => close(live.keepClipboard)}
          onCopy={() => void copy()}
          onCollapse={() => {
            setTool(null);
            setCollapsed(true);
            recordStage('chrome', `collapse rec:${recordingMode} long:${longMode}`);
          }}
        />
      ) : null}
      {layout.hintMode && layout.hintChip && hintRow && !chipsHidden ? (
        <KeyHintChip mode={layout.hintMode} at={hintRow.at} vertical autoScrolling={false} lineType="line" />
      ) : null}
      {stageError && noticeRow ? (
        <StageNotice message={stageError} at={noticeRow.at} width={noticeRow.width} noticeRef={noticeRef} />
      ) : null}
      {choosing && chipAt && chip && !chipsHidden ? <LevelChip at={chipAt} level={chip.level} count={chip.count} /> : null}
      {choosing && chipAt && snapHint !== 'none' && !chipsHidden ? (
        <SnapHint at={chip ? { x: chipAt.x, y: chipAt.y + 34 } : chipAt} fading={snapHint === 'fading'} />
      ) : null}
      {adminHint ? (
        <AdminHint
          onDismiss={() => {
            adminDismissed.current = rectKey(adminHint);
            setAdminHint(null);
          }}
        />
      ) : null}
      {choosing && axTrusted === false && !axHintOff ? (
        <AccessibilityHint
          onOpen={() => {
            ignoreFailure(invoke('request_accessibility'));
            live.axPolls = 0;
            const poll = (): void => {
              live.axPolls += 1;
              void askTrusted().then((trusted) => {
                if (!trusted && live.axPolls < axPollLimit) live.timers.push(setTimeout(poll, axPollMs));
              });
            };
            live.timers.push(setTimeout(poll, axPollMs));
          }}
          onNever={() => {
            storeAxHintOff();
            setAxHintOff(true);
          }}
        />
      ) : null}
      {stageError && !region ? <StageErrorLine message={stageError} /> : null}
    </div>
  );
}
