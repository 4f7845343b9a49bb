// Generated from the host's command, event and window label tables (src/core/command_table.cpp,
// src/core/event_table.cpp, src/core/wire_shapes.h, src/frontend/window_labels.cpp) by tools/page_contract.cpp;
// do not edit. After changing a table run
//   build/src/tovenix_page_contract --write web/runtime/contract.gen.ts
// The test page_contract fails while this file differs from what the tables give.

/** A rectangle in stage units: {x, y, width, height} or [x, y, width, height]. */
export type HostBox = { x: number; y: number; width: number; height: number } | [number, number, number, number];

/** A line's dash pattern. */
export type LineStyle = 'solid' | 'dash' | 'dot' | 'dashdot' | 'dashdotdot';

/** A shape's fill. */
export type FillStyle = 'none' | 'solid' | 'translucent' | 'multiply';

/** How a highlighter's ink meets the picture. */
export type Blend = 'translucent' | 'multiply';

/** A shape's outline. */
export type ShapeKind = 'rect' | 'ellipse' | 'circle';

/** How a line runs through its points. */
export type LineMode = 'line' | 'poly' | 'curve';

/** The head at one end of a line. */
export type HeadKind = 'none' | 'triangle' | 'open' | 'stealth' | 'dot' | 'diamond' | 'bar';

/** How a step badge is drawn. */
export type StepFace = 'fill' | 'ring' | 'hollow' | 'plain' | 'square';

/** How a step badge writes its number. */
export type StepSeries = 'decimal' | 'roman' | 'upper' | 'lower';

/** What a cover puts over the picture. */
export type CoverMode = 'mosaic' | 'blur' | 'solid';

/** An erase's form: a rectangle or a brushed path. */
export type EraseShape = 'rect' | 'brush';

/** A cover's form: a rectangle or a brushed path. */
export type CoverShape = 'rect' | 'pen';

/** The words of each set above, in the host's order: what an option bar offers. */
export const valueSets = {
  LineStyle: ['solid', 'dash', 'dot', 'dashdot', 'dashdotdot'],
  FillStyle: ['none', 'solid', 'translucent', 'multiply'],
  Blend: ['translucent', 'multiply'],
  ShapeKind: ['rect', 'ellipse', 'circle'],
  LineMode: ['line', 'poly', 'curve'],
  HeadKind: ['none', 'triangle', 'open', 'stealth', 'dot', 'diamond', 'bar'],
  StepFace: ['fill', 'ring', 'hollow', 'plain', 'square'],
  StepSeries: ['decimal', 'roman', 'upper', 'lower'],
  CoverMode: ['mosaic', 'blur', 'solid'],
  EraseShape: ['rect', 'brush'],
  CoverShape: ['rect', 'pen'],
} as const;

/** A rectangle: stage units unless the command says physical pixels. */
export interface HostRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** One choice of a setting, with its label. */
export interface SettingChoice {
  id: string;
  label: string;
}

/** Reply of `capture_caps`; its keys are snake_case, unlike the rest. */
export interface CaptureCaps {
  excludes_overlay: boolean;
  continuous_backend: string;
  capability: string;
}

/** Reply of `element_chain`: element rectangles innermost first. */
export interface ElementChainReply {
  levels: HostRect[];
  controls: boolean;
  elevated: boolean;
  reason?: string;
}

/** The modifier keys held, when the host can tell. */
export interface ModifierState {
  shift: boolean;
  control: boolean;
  alt: boolean;
  known: boolean;
}

/** Reply of `primary_button_changes`: the primary button's presses and releases handed to the page. */
export interface ButtonChanges {
  changes: number;
}

/** Reply of `loupe_pixels`: the colour under the pointer and a 15 x 11 grid of RGBA cells. */
export interface LoupeSample {
  r: number;
  g: number;
  b: number;
  cells: number[];
}

/** Reply of `span_overlay_to_second_screen`. */
export interface SpanReply {
  frame: HostRect;
  captureScreen: HostRect;
  capture: HostRect;
  second: HostRect | null;
  scale: number;
}

/** The notice window's content. */
export interface NoticeUpdate {
  kind: string;
  message: string;
}

/** Reply of `app_info`: the capture shortcut's keys (empty for none) and why it could not be registered. */
export interface AppInfo {
  shortcutLabel: string;
  shortcutError: string | null;
}

/** The stitched size, a small thumbnail and the notice after each stitch step. */
export interface LongProgress {
  width: number;
  height: number;
  has: boolean;
  notice: string | null;
  png: string | null;
  viewX: number;
  viewY: number;
  viewW: number;
  viewH: number;
}

/** A pin's size, scale, opacity and turns, with its label; the pin view reads the rest. */
export interface PinMetrics {
  label: string;
  [key: string]: unknown;
}

/** Reply of the commands that change a pin: its size, scale, opacity and turns. */
export interface PinSize {
  width: number;
  height: number;
  scale: number;
  opacity: number;
  clickThrough: boolean;
  flipX: boolean;
  flipY: boolean;
  rotate: number;
  glow: number;
}

/** Reply of `pin_current`: the pinned picture as base64 PNG and its window's place, in logical pixels. */
export interface PinnedCapture {
  png: string;
  x: number;
  y: number;
  width: number;
  height: number;
  scale: number;
}

/** Reply of `pin_source`: "image" or "text" (with its text), and the pin's metrics. */
export interface PinSourceReply {
  kind: string;
  text?: string;
  metrics: PinSize;
}

/** Whether a pin's companion windows show. */
export interface CompanionState {
  label: string;
  visible: boolean;
  conflict: boolean;
}

/** One line `recognize_text` found: its text, confidence and box as fractions of the picture's width and height. */
export interface RecognizedLine {
  text: string;
  confidence: number | null;
  x: number | null;
  y: number | null;
  width: number | null;
  height: number | null;
}

/** Reply of `ocr_languages`: the wanted languages installed and missing, or why none could be listed. */
export interface OcrLanguages {
  available: string[];
  missing: string[];
  error: string;
}

/** Reply of `record_stop`: the clip's length and file, and what went wrong if anything did. */
export interface RecordingStop {
  seconds: number;
  path: string;
  ok: boolean;
  sealed: boolean;
  failure: string | null;
}

/** Reply of `record_status`; the sound note and the overlay flag come only while a recording is live. */
export interface RecordingStatus {
  live: boolean;
  frames: number;
  elapsed: number;
  failed: boolean;
  soundNote?: string | null;
  overlayLeftOut?: boolean;
}

/** Reply of `record_probe`: the page's time it sent, and the host's clock read on arrival. */
export interface ClockProbeReply {
  frontBeforeMs: number;
  nativeSec: number;
}

/** Reply of `record_trim`: the kept range in seconds, clamped. */
export interface TrimRange {
  start: number;
  end: number;
}

/** How far a save's or copy's export got (0 to 1), by the export's number. */
export interface ExportProgress {
  id: number;
  format: string;
  done: number;
}

/** Reply of `get_language` and `set_language`. */
export interface LanguageState {
  language: string;
  choices: SettingChoice[];
  chosen: boolean;
}

/** One action's shortcut, none when it has no keys. */
export interface ShortcutRow {
  id: string;
  label: string;
  keys: string | null;
}

/** The update check's state: a check starting, its outcome. */
export interface UpdateStatus {
  kind: string;
  version: string | null;
}

/** The settings window's state. */
export interface SettingsState {
  version: string;
  launchAtLogin: boolean;
  copyAs: string;
  copyAsChoices: SettingChoice[];
  textLayout: string;
  textLayoutChoices: SettingChoice[];
  punctuation: string;
  punctuationChoices: SettingChoice[];
  shortcuts: ShortcutRow[];
  autoCheckUpdates: boolean;
  updateConfigured: boolean;
  updateStatus: UpdateStatus;
}

/** Reply of `restore_defaults`. */
export interface RestoreReply {
  state: SettingsState;
  error: string | null;
}

/** The update panel: download, downloading, install, busy or failed. */
export interface UpdatePanel {
  kind: string;
  version?: string;
  percent?: number;
  reason?: string;
}

/** The document the document window shows, as the host keeps it. */
export interface DocRecord {
  id: string;
  from: string;
  title: string;
  lang: string;
  region: string | null;
  version: string | null;
  effective: string | null;
  ready: boolean;
  body: string | null;
}

/** A page's new appearance choice. */
export interface AppearanceChanged {
  choice: string;
  from: string;
}

/** A page asking the others for the appearance choice. */
export interface AppearanceAsked {
  from: string;
}

/** A point of a mark, in stage units. */
export interface MarkPoint {
  x: number;
  y: number;
}

/** A rectangle, ellipse or circle, or the pen tool's box. */
export type ShapeMarkRecord = {
  kind: 'shape';
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
  stroke: number;
  shape: ShapeKind;
  line: LineStyle;
  radius: number;
  fill: FillStyle;
  rotation: number;
  marker: boolean;
};

/** A freehand or highlighter stroke. */
export type PenMarkRecord = {
  kind: 'pen';
  points: MarkPoint[];
  color: string;
  stroke: number;
  highlight: boolean;
  line: LineStyle;
  blend: Blend;
};

/** A straight line, polyline or curve, with its heads. */
export type LineMarkRecord = {
  kind: 'line';
  mode: LineMode;
  points: MarkPoint[];
  color: string;
  stroke: number;
  line: LineStyle;
  arrow: boolean;
  startHead: HeadKind;
  endHead: HeadKind;
};

/** An erased rectangle or brushed path. */
export type EraseMarkRecord = {
  kind: 'erase';
  shape: EraseShape;
  x: number;
  y: number;
  width: number;
  height: number;
  points?: MarkPoint[];
  size: number;
  original?: boolean;
};

/** A numbered badge, with its callout note as a base64 raster. */
export type StepMarkRecord = {
  kind: 'step';
  x: number;
  y: number;
  n: number;
  color: string;
  face: StepFace;
  series: StepSeries;
  size: number;
  arrow: boolean;
  guide: number;
  noteX?: number;
  noteY?: number;
  noteW?: number;
  noteH?: number;
  notePixels?: string;
};

/** A text or watermark the page drew, as base64 rasters. */
export type TextMarkRecord = {
  kind: 'text';
  x: number;
  y: number;
  pixelWidth: number;
  pixelHeight: number;
  pixels: string;
  shadowPixels?: string;
  shadowX?: number;
  shadowY?: number;
};

/** A mosaic, blur or solid cover over a box or a brushed path. */
export type CoverMarkRecord = {
  kind: 'cover';
  x: number;
  y: number;
  width: number;
  height: number;
  mode: CoverMode;
  amount: number;
  color: string;
  shape?: CoverShape;
  grain?: number;
  points?: MarkPoint[];
};

/** A clock probe the page took, for the recording's clock. */
export interface ClockProbeRecord {
  frontBeforeMs?: number;
  frontAfterMs?: number;
  nativeSec?: number;
}

/** The style fields a live mark changes to while recording. */
export interface MarkStyleRecord {
  color?: string | null;
  stroke?: number | null;
  radius?: number | null;
  fill?: FillStyle | null;
  line?: LineStyle | null;
  blend?: Blend | null;
  highlight?: boolean | null;
  shape?: ShapeKind | null;
  face?: StepFace | null;
  series?: StepSeries | null;
  mode?: CoverMode | null;
  amount?: number | null;
}

/** A live text mark's new text, with its raster in base64. */
export interface TextRasterRecord {
  text: string;
  x?: number;
  y?: number;
  pixelWidth?: number;
  pixelHeight?: number;
  pixels: string;
}

/** A page's request to show a document, from the window it names. */
export interface DocRequestRecord {
  id: string;
  from: string;
  title?: string | null;
  lang?: string | null;
  region?: string | null;
  version?: string | null;
  effective?: string | null;
  body?: string | null;
}

/** One annotation record the page sends, tagged by its kind. */
export type MarkRecord = ShapeMarkRecord | PenMarkRecord | LineMarkRecord | EraseMarkRecord | StepMarkRecord | TextMarkRecord | CoverMarkRecord;

/** Every host command: the named arguments it reads and its reply. */
export interface HostCommands {
  app_info: { args: Record<string, never>; reply: AppInfo };
  capture_caps: { args: Record<string, never>; reply: CaptureCaps };
  current_notice: { args: Record<string, never>; reply: NoticeUpdate | null };
  current_hint: { args: Record<string, never>; reply: string | null };
  begin_capture: { args: Record<string, never>; reply: null };
  preview_rgba: { args: Record<string, never>; reply: ArrayBuffer };
  loupe_pixels: { args: { x: number; y: number; }; reply: LoupeSample };
  reveal_overlay: { args: { generation: number; }; reply: null };
  show_selection_clear: { args: { generation: number; region?: HostBox | null; }; reply: null };
  overlay_capture_screen: { args: Record<string, never>; reply: HostRect | null };
  overlay_page_ready: { args: Record<string, never>; reply: null };
  capture_heard: { args: { generation: number; }; reply: null };
  span_overlay_to_second_screen: { args: { physical?: number[] | null; }; reply: SpanReply };
  commit_selection: { args: { x: number; y: number; width: number; height: number; stageWidth: number; stageHeight: number; }; reply: null };
  copy_current: { args: Record<string, never>; reply: null };
  element_chain: { args: { x: number; y: number; }; reply: ElementChainReply };
  request_accessibility: { args: Record<string, never>; reply: boolean };
  window_targets: { args: Record<string, never>; reply: HostRect[] };
  save_png: { args: Record<string, never>; reply: boolean };
  cancel_capture: { args: { keepClipboard?: boolean | null; }; reply: null };
  capture_render_failed: { args: { generation: number; phase: string; kind: string; }; reply: boolean };
  capture_generation: { args: Record<string, never>; reply: number };
  dismiss_notice: { args: Record<string, never>; reply: null };
  modifier_state: { args: Record<string, never>; reply: ModifierState };
  primary_button_changes: { args: Record<string, never>; reply: ButtonChanges };
  copy_color: { args: { text: string; }; reply: string };
  copy_text: { args: { text: string; }; reply: null };
  accessibility_trusted: { args: Record<string, never>; reply: boolean };
  open_screen_settings: { args: Record<string, never>; reply: null };
  add_rectangle: { args: { x: number; y: number; width: number; height: number; stageWidth: number; stageHeight: number; color: string; stroke: number; shape: string; line: string; radius: number; fill: string; }; reply: null };
  revise_rectangle: { args: { stageWidth: number; color: string; stroke: number; shape: string; line: string; radius: number; fill: string; index: number; }; reply: null };
  reshape_rectangle: { args: { x: number; y: number; width: number; height: number; stageWidth: number; stageHeight: number; rotation: number; shape: string; index: number; }; reply: null };
  replace_rectangles: { args: { marks: MarkRecord[]; stageWidth: number; stageHeight: number; reason: string; }; reply: null };
  pin_current: { args: Record<string, never>; reply: PinnedCapture };
  pin_source: { args: { label: string; }; reply: PinSourceReply };
  pin_pixels: { args: { label: string; }; reply: ArrayBuffer };
  pin_painted: { args: Record<string, never>; reply: null };
  fit_pin: { args: { label: string; width: number; height: number; }; reply: PinSize };
  close_pin: { args: { label: string; }; reply: null };
  zoom_pin: { args: { label: string; delta: number; }; reply: PinSize };
  pin_wheel: { args: { label: string; delta: number; control?: boolean | null; }; reply: PinSize };
  reset_pin_scale: { args: { label: string; }; reply: PinSize };
  fade_pin: { args: { label: string; delta: number; }; reply: PinSize };
  toggle_click_through: { args: { label: string; }; reply: PinSize };
  leave_click_through: { args: { handle: string; }; reply: PinSize };
  fade_click_through: { args: { handle: string; delta: number; }; reply: PinSize };
  pin_drag_begin: { args: { label: string; }; reply: null };
  pin_drag_end: { args: Record<string, never>; reply: null };
  flip_pin: { args: { label: string; horizontal: boolean; }; reply: PinSize };
  rotate_pin: { args: { label: string; clockwise: boolean; }; reply: PinSize };
  straighten_pin: { args: { label: string; }; reply: PinSize };
  tuck_pin: { args: { label: string; }; reply: null };
  untuck_pin: { args: { edge: string; }; reply: null };
  edge_side: { args: { edge: string; }; reply: boolean };
  companion_state: { args: { window: string; }; reply: CompanionState };
  close_all_count: { args: Record<string, never>; reply: number };
  confirm_close_all: { args: Record<string, never>; reply: null };
  dismiss_close_all: { args: Record<string, never>; reply: null };
  recognize_text: { args: Record<string, never>; reply: RecognizedLine[] };
  cancel_text_recognition: { args: Record<string, never>; reply: null };
  ocr_languages: { args: Record<string, never>; reply: OcrLanguages };
  open_ocr_settings: { args: Record<string, never>; reply: null };
  copy_ocr_text: { args: { text: string; }; reply: null };
  process_ocr_text: { args: { text: string; }; reply: string | null };
  set_long_scroll: { args: { on: boolean; hole?: HostBox | null; chrome?: HostBox[] | null; }; reply: null };
  start_long_stitch: { args: { vertical: boolean; hole: HostBox; grab?: HostBox | null; mask?: HostBox[] | null; crossSkip?: number | null; }; reply: null };
  stop_long_stitch: { args: Record<string, never>; reply: null };
  resume_long_stitch: { args: Record<string, never>; reply: boolean };
  set_long_auto: { args: { on: boolean; }; reply: null };
  open_long_edit: { args: Record<string, never>; reply: null };
  close_long_edit: { args: { keepClipboard?: boolean | null; }; reply: null };
  nudge_long_page: { args: { vertical: boolean; key: string; }; reply: null };
  record_start: { args: { session: number; hole: HostBox; stageWidth: number; stageHeight: number; fps: number; systemAudio: boolean; microphone: boolean; probes?: ClockProbeRecord[] | null; marks?: MarkRecord[] | null; }; reply: boolean };
  record_stop: { args: { frontMs?: number | null; lastSeq?: number | null; session?: number | null; }; reply: RecordingStop };
  request_microphone: { args: Record<string, never>; reply: boolean };
  open_rescued_folder: { args: Record<string, never>; reply: null };
  record_pause: { args: { session: number; frontMs?: number | null; }; reply: null };
  record_resume: { args: { session: number; probes?: ClockProbeRecord[] | null; }; reply: null };
  record_retake: { args: { session: number; probes?: ClockProbeRecord[] | null; }; reply: null };
  record_status: { args: Record<string, never>; reply: RecordingStatus };
  record_probe: { args: { frontBeforeMs: number; }; reply: ClockProbeReply };
  record_front_stage: { args: { stage: string; detail?: string | null; }; reply: null };
  record_begin: { args: { session: number; frontMs?: number | null; mark: MarkRecord; samples?: MarkPoint[] | null; }; reply: number[] };
  record_grow: { args: { session: number; frontMs?: number | null; id: number; samples: MarkPoint[]; }; reply: null };
  record_reshape: { args: { session: number; frontMs?: number | null; id: number; mark: MarkRecord; samples?: MarkPoint[] | null; }; reply: null };
  record_restyle: { args: { session: number; frontMs?: number | null; id: number; style: MarkStyleRecord; }; reply: null };
  record_shift: { args: { session: number; frontMs?: number | null; id: number; dx: number; dy: number; }; reply: null };
  record_text: { args: { session: number; frontMs?: number | null; id: number; text: TextRasterRecord; }; reply: null };
  record_delete: { args: { session: number; frontMs?: number | null; id: number; }; reply: null };
  record_undo: { args: { session: number; frontMs?: number | null; }; reply: null };
  record_report: { args: { session: number; sent: number; }; reply: null };
  record_trim: { args: { start: number; end: number; total: number; }; reply: TrimRange };
  record_clock: { args: { text: string; start: number; end: number; }; reply: number | null };
  record_save: { args: { start: number; end: number; format: string; }; reply: boolean };
  record_copy: { args: { start: number; end: number; format: string; }; reply: null };
  record_discard: { args: { session?: number | null; }; reply: null };
  record_export_cancel: { args: { id?: number | null; }; reply: null };
  set_rec_passthrough: { args: { on: boolean; hole?: HostBox | null; chrome?: HostBox[] | null; drawing?: boolean | null; dragging?: boolean | null; shown?: HostBox[] | null; }; reply: null };
  microphone_recording_supported: { args: Record<string, never>; reply: boolean };
  open_microphone_settings: { args: Record<string, never>; reply: null };
  settings_state: { args: Record<string, never>; reply: SettingsState };
  get_language: { args: Record<string, never>; reply: LanguageState };
  set_language: { args: { id: string; }; reply: LanguageState };
  set_copy_as: { args: { id: string; }; reply: SettingsState };
  set_text_layout: { args: { id: string; }; reply: SettingsState };
  set_punctuation: { args: { id: string; }; reply: SettingsState };
  set_launch_at_login: { args: { enabled: boolean; }; reply: SettingsState };
  set_shortcut: { args: { action: string; combination?: string | null; }; reply: SettingsState };
  set_shortcut_capture: { args: { active: boolean; }; reply: null };
  dismiss_settings: { args: Record<string, never>; reply: null };
  quit_app: { args: Record<string, never>; reply: null };
  restore_defaults: { args: { scope: string; }; reply: RestoreReply };
  capture_shortcut: { args: Record<string, never>; reply: string };
  set_auto_check_updates: { args: { enabled: boolean; }; reply: SettingsState };
  check_for_updates: { args: Record<string, never>; reply: SettingsState };
  update_panel_state: { args: Record<string, never>; reply: UpdatePanel | null };
  open_update_panel: { args: Record<string, never>; reply: UpdatePanel | null };
  confirm_update_download: { args: Record<string, never>; reply: UpdatePanel | null };
  cancel_update_download: { args: Record<string, never>; reply: null };
  dismiss_update_panel: { args: Record<string, never>; reply: null };
  confirm_update_install: { args: Record<string, never>; reply: UpdatePanel | null };
  mark_tour_seen: { args: Record<string, never>; reply: null };
  record_tour_state: { args: { action: string; page: number; }; reply: null };
  open_user_guide: { args: Record<string, never>; reply: null };
  open_doc: { args: { request: DocRequestRecord; }; reply: null };
  doc_read: { args: Record<string, never>; reply: DocRecord | null };
  doc_back: { args: Record<string, never>; reply: null };
  view_ready: { args: Record<string, never>; reply: null };
  tray_host_present: { args: Record<string, never>; reply: boolean };
}

/** Every event a page may hear, with its payload. */
export interface HostEvents {
  'language-changed': string;
  'hint-updated': string;
  'notice-updated': NoticeUpdate;
  'capture-began': number;
  'preview-ready': number;
  'long-auto': boolean;
  'long-auto-input': string | null;
  'long-progress': LongProgress;
  'monitors-changed': string;
  'pin-metrics': PinMetrics;
  'companion-state': CompanionState;
  'close-all-count': number;
  'record-export-progress': ExportProgress;
  'update-panel': UpdatePanel | null;
  'update-status': UpdateStatus;
  'doc-open': null;
  'tour-reset': null;
  'guide-reset': null;
  'appearance-changed': AppearanceChanged;
  'appearance-asked': AppearanceAsked;
}

/** Each command's argument keys in decoding order, each with whether it may be left out. */
export const hostCommandArgs: { readonly [K in keyof HostCommands]: readonly (readonly [string, boolean])[] } = {
  app_info: [],
  capture_caps: [],
  current_notice: [],
  current_hint: [],
  begin_capture: [],
  preview_rgba: [],
  loupe_pixels: [['x', false], ['y', false]],
  reveal_overlay: [['generation', false]],
  show_selection_clear: [['generation', false], ['region', true]],
  overlay_capture_screen: [],
  overlay_page_ready: [],
  capture_heard: [['generation', false]],
  span_overlay_to_second_screen: [['physical', true]],
  commit_selection: [['x', false], ['y', false], ['width', false], ['height', false], ['stageWidth', false], ['stageHeight', false]],
  copy_current: [],
  element_chain: [['x', false], ['y', false]],
  request_accessibility: [],
  window_targets: [],
  save_png: [],
  cancel_capture: [['keepClipboard', true]],
  capture_render_failed: [['generation', false], ['phase', false], ['kind', false]],
  capture_generation: [],
  dismiss_notice: [],
  modifier_state: [],
  primary_button_changes: [],
  copy_color: [['text', false]],
  copy_text: [['text', false]],
  accessibility_trusted: [],
  open_screen_settings: [],
  add_rectangle: [['x', false], ['y', false], ['width', false], ['height', false], ['stageWidth', false], ['stageHeight', false], ['color', false], ['stroke', false], ['shape', false], ['line', false], ['radius', false], ['fill', false]],
  revise_rectangle: [['stageWidth', false], ['color', false], ['stroke', false], ['shape', false], ['line', false], ['radius', false], ['fill', false], ['index', false]],
  reshape_rectangle: [['x', false], ['y', false], ['width', false], ['height', false], ['stageWidth', false], ['stageHeight', false], ['rotation', false], ['shape', false], ['index', false]],
  replace_rectangles: [['marks', false], ['stageWidth', false], ['stageHeight', false], ['reason', false]],
  pin_current: [],
  pin_source: [['label', false]],
  pin_pixels: [['label', false]],
  pin_painted: [],
  fit_pin: [['label', false], ['width', false], ['height', false]],
  close_pin: [['label', false]],
  zoom_pin: [['label', false], ['delta', false]],
  pin_wheel: [['label', false], ['delta', false], ['control', true]],
  reset_pin_scale: [['label', false]],
  fade_pin: [['label', false], ['delta', false]],
  toggle_click_through: [['label', false]],
  leave_click_through: [['handle', false]],
  fade_click_through: [['handle', false], ['delta', false]],
  pin_drag_begin: [['label', false]],
  pin_drag_end: [],
  flip_pin: [['label', false], ['horizontal', false]],
  rotate_pin: [['label', false], ['clockwise', false]],
  straighten_pin: [['label', false]],
  tuck_pin: [['label', false]],
  untuck_pin: [['edge', false]],
  edge_side: [['edge', false]],
  companion_state: [['window', false]],
  close_all_count: [],
  confirm_close_all: [],
  dismiss_close_all: [],
  recognize_text: [],
  cancel_text_recognition: [],
  ocr_languages: [],
  open_ocr_settings: [],
  copy_ocr_text: [['text', false]],
  process_ocr_text: [['text', false]],
  set_long_scroll: [['on', false], ['hole', true], ['chrome', true]],
  start_long_stitch: [['vertical', false], ['hole', false], ['grab', true], ['mask', true], ['crossSkip', true]],
  stop_long_stitch: [],
  resume_long_stitch: [],
  set_long_auto: [['on', false]],
  open_long_edit: [],
  close_long_edit: [['keepClipboard', true]],
  nudge_long_page: [['vertical', false], ['key', false]],
  record_start: [['session', false], ['hole', false], ['stageWidth', false], ['stageHeight', false], ['fps', false], ['systemAudio', false], ['microphone', false], ['probes', true], ['marks', true]],
  record_stop: [['frontMs', true], ['lastSeq', true], ['session', true]],
  request_microphone: [],
  open_rescued_folder: [],
  record_pause: [['session', false], ['frontMs', true]],
  record_resume: [['session', false], ['probes', true]],
  record_retake: [['session', false], ['probes', true]],
  record_status: [],
  record_probe: [['frontBeforeMs', false]],
  record_front_stage: [['stage', false], ['detail', true]],
  record_begin: [['session', false], ['frontMs', true], ['mark', false], ['samples', true]],
  record_grow: [['session', false], ['frontMs', true], ['id', false], ['samples', false]],
  record_reshape: [['session', false], ['frontMs', true], ['id', false], ['mark', false], ['samples', true]],
  record_restyle: [['session', false], ['frontMs', true], ['id', false], ['style', false]],
  record_shift: [['session', false], ['frontMs', true], ['id', false], ['dx', false], ['dy', false]],
  record_text: [['session', false], ['frontMs', true], ['id', false], ['text', false]],
  record_delete: [['session', false], ['frontMs', true], ['id', false]],
  record_undo: [['session', false], ['frontMs', true]],
  record_report: [['session', false], ['sent', false]],
  record_trim: [['start', false], ['end', false], ['total', false]],
  record_clock: [['text', false], ['start', false], ['end', false]],
  record_save: [['start', false], ['end', false], ['format', false]],
  record_copy: [['start', false], ['end', false], ['format', false]],
  record_discard: [['session', true]],
  record_export_cancel: [['id', true]],
  set_rec_passthrough: [['on', false], ['hole', true], ['chrome', true], ['drawing', true], ['dragging', true], ['shown', true]],
  microphone_recording_supported: [],
  open_microphone_settings: [],
  settings_state: [],
  get_language: [],
  set_language: [['id', false]],
  set_copy_as: [['id', false]],
  set_text_layout: [['id', false]],
  set_punctuation: [['id', false]],
  set_launch_at_login: [['enabled', false]],
  set_shortcut: [['action', false], ['combination', true]],
  set_shortcut_capture: [['active', false]],
  dismiss_settings: [],
  quit_app: [],
  restore_defaults: [['scope', false]],
  capture_shortcut: [],
  set_auto_check_updates: [['enabled', false]],
  check_for_updates: [],
  update_panel_state: [],
  open_update_panel: [],
  confirm_update_download: [],
  cancel_update_download: [],
  dismiss_update_panel: [],
  confirm_update_install: [],
  mark_tour_seen: [],
  record_tour_state: [['action', false], ['page', false]],
  open_user_guide: [],
  open_doc: [['request', false]],
  doc_read: [],
  doc_back: [],
  view_ready: [],
  tray_host_present: [],
};

export const hostEventNames: readonly (keyof HostEvents)[] = [
  'language-changed',
  'hint-updated',
  'notice-updated',
  'capture-began',
  'preview-ready',
  'long-auto',
  'long-auto-input',
  'long-progress',
  'monitors-changed',
  'pin-metrics',
  'companion-state',
  'close-all-count',
  'record-export-progress',
  'update-panel',
  'update-status',
  'doc-open',
  'tour-reset',
  'guide-reset',
  'appearance-changed',
  'appearance-asked',
];

/**
 * Every window's label: a single window's label, or the stem of a family whose
 * labels are the stem, a hyphen and a number ("pin-3").
 */
export const windowLabels = [
  { stem: 'capture', family: false },
  { stem: 'close-all', family: false },
  { stem: 'doc', family: false },
  { stem: 'edge', family: true },
  { stem: 'handle', family: true },
  { stem: 'hint', family: false },
  { stem: 'long-edit', family: false },
  { stem: 'notice', family: false },
  { stem: 'onboarding', family: false },
  { stem: 'pin', family: true },
  { stem: 'settings', family: false },
  { stem: 'tips', family: true },
  { stem: 'user-guide', family: false },
] as const;

export type WindowStem = (typeof windowLabels)[number]['stem'];
