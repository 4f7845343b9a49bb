// Generated from the host's command, event and window label tables (src/core/command_table.cpp,
// src/core/event_table.cpp, src/frontend/window_labels.cpp) by tools/page_contract.cpp; do not edit. After changing a table run
//   build/src/tovenix_page_contract --write web/runtime/contract.gen.ts
// The test page_contract fails while this file differs from what the tables give.

/** A rectangle in stage units: {x, y, width, height} or [x, y, width, height]. */
export type HostBox = { x: number; y: number; width: number; height: number } | [number, number, number, number];
/** A record its owning subsystem reads; the host checks it is an object. */
export type HostRecord = Record<string, unknown>;

/** Every host command: the named arguments it reads and the kind of its answer. */
export interface HostCommands {
  app_info: { args: void; reply: 'json' };
  capture_caps: { args: void; reply: 'json' };
  current_notice: { args: void; reply: 'json' };
  current_hint: { args: void; reply: 'json' };
  begin_capture: { args: void; reply: 'json' };
  preview_rgba: { args: void; reply: 'bytes' };
  loupe_pixels: { args: { x: number; y: number; }; reply: 'json' };
  reveal_overlay: { args: { generation: number; }; reply: 'json' };
  overlay_capture_screen: { args: void; reply: 'json' };
  overlay_page_ready: { args: void; reply: 'json' };
  span_overlay_to_second_screen: { args: { physical?: number[] | null; }; reply: 'json' };
  commit_selection: { args: { x: number; y: number; width: number; height: number; stageWidth: number; stageHeight: number; }; reply: 'json' };
  copy_current: { args: void; reply: 'json' };
  element_chain: { args: { x: number; y: number; }; reply: 'json' };
  request_accessibility: { args: void; reply: 'json' };
  window_targets: { args: void; reply: 'json' };
  save_png: { args: void; reply: 'json' };
  cancel_capture: { args: { keepClipboard?: boolean | null; }; reply: 'json' };
  capture_render_failed: { args: { generation: number; phase: string; kind: string; }; reply: 'json' };
  capture_generation: { args: void; reply: 'json' };
  dismiss_notice: { args: void; reply: 'json' };
  modifier_state: { args: void; reply: 'json' };
  primary_button_changes: { args: void; reply: 'json' };
  copy_color: { args: { text: string; }; reply: 'json' };
  copy_text: { args: { text: string; }; reply: 'json' };
  accessibility_trusted: { args: void; reply: 'json' };
  open_screen_settings: { args: void; reply: 'json' };
  add_rectangle: { args: { x: number; y: number; width: number; height: number; stageWidth: number; stageHeight: number; color: string; stroke: number; shape: string; line: string; radius: number; fill: string; }; reply: 'json' };
  revise_rectangle: { args: { stageWidth: number; color: string; stroke: number; shape: string; line: string; radius: number; fill: string; index: number; }; reply: 'json' };
  reshape_rectangle: { args: { x: number; y: number; width: number; height: number; stageWidth: number; stageHeight: number; rotation: number; shape: string; index: number; }; reply: 'json' };
  replace_rectangles: { args: { marks: unknown[]; stageWidth: number; stageHeight: number; reason: string; }; reply: 'json' };
  pin_current: { args: void; reply: 'json' };
  pin_source: { args: { label: string; }; reply: 'json' };
  pin_pixels: { args: { label: string; }; reply: 'bytes' };
  pin_painted: { args: void; reply: 'json' };
  fit_pin: { args: { label: string; width: number; height: number; }; reply: 'json' };
  close_pin: { args: { label: string; }; reply: 'json' };
  zoom_pin: { args: { label: string; delta: number; }; reply: 'json' };
  pin_wheel: { args: { label: string; delta: number; control?: boolean | null; }; reply: 'json' };
  reset_pin_scale: { args: { label: string; }; reply: 'json' };
  fade_pin: { args: { label: string; delta: number; }; reply: 'json' };
  toggle_click_through: { args: { label: string; }; reply: 'json' };
  leave_click_through: { args: { handle: string; }; reply: 'json' };
  fade_click_through: { args: { handle: string; delta: number; }; reply: 'json' };
  pin_drag_begin: { args: { label: string; }; reply: 'json' };
  pin_drag_end: { args: void; reply: 'json' };
  flip_pin: { args: { label: string; horizontal: boolean; }; reply: 'json' };
  rotate_pin: { args: { label: string; clockwise: boolean; }; reply: 'json' };
  straighten_pin: { args: { label: string; }; reply: 'json' };
  tuck_pin: { args: { label: string; }; reply: 'json' };
  untuck_pin: { args: { edge: string; }; reply: 'json' };
  edge_side: { args: { edge: string; }; reply: 'json' };
  companion_state: { args: { window: string; }; reply: 'json' };
  close_all_count: { args: void; reply: 'json' };
  confirm_close_all: { args: void; reply: 'json' };
  dismiss_close_all: { args: void; reply: 'json' };
  recognize_text: { args: void; reply: 'json' };
  cancel_text_recognition: { args: void; reply: 'json' };
  ocr_languages: { args: void; reply: 'json' };
  open_ocr_settings: { args: void; reply: 'json' };
  copy_ocr_text: { args: { text: string; }; reply: 'json' };
  process_ocr_text: { args: { text: string; }; reply: 'json' };
  set_long_scroll: { args: { on: boolean; hole?: HostBox | null; chrome?: HostBox[] | null; }; reply: 'json' };
  start_long_stitch: { args: { vertical: boolean; hole: HostBox; grab?: HostBox | null; mask?: HostBox[] | null; crossSkip?: number | null; }; reply: 'json' };
  stop_long_stitch: { args: void; reply: 'json' };
  set_long_auto: { args: { on: boolean; }; reply: 'json' };
  open_long_edit: { args: void; reply: 'json' };
  close_long_edit: { args: { keepClipboard?: boolean | null; }; reply: 'json' };
  nudge_long_page: { args: { vertical: boolean; key: string; }; reply: 'json' };
  record_start: { args: { session: number; hole: HostBox; stageWidth: number; stageHeight: number; fps: number; systemAudio: boolean; microphone: boolean; probes?: unknown[] | null; marks?: unknown[] | null; }; reply: 'json' };
  record_stop: { args: { frontMs?: number | null; lastSeq?: number | null; session?: number | null; }; reply: 'json' };
  request_microphone: { args: void; reply: 'json' };
  record_pause: { args: { session: number; frontMs?: number | null; }; reply: 'json' };
  record_resume: { args: { session: number; probes?: unknown[] | null; }; reply: 'json' };
  record_retake: { args: { session: number; probes?: unknown[] | null; }; reply: 'json' };
  record_status: { args: void; reply: 'json' };
  record_probe: { args: { frontBeforeMs: number; }; reply: 'json' };
  record_front_stage: { args: { stage: string; detail?: string | null; }; reply: 'json' };
  record_begin: { args: { session: number; frontMs?: number | null; mark: HostRecord; samples?: unknown[] | null; }; reply: 'json' };
  record_grow: { args: { session: number; frontMs?: number | null; id: number; samples: unknown[]; }; reply: 'json' };
  record_reshape: { args: { session: number; frontMs?: number | null; id: number; mark: HostRecord; samples?: unknown[] | null; }; reply: 'json' };
  record_restyle: { args: { session: number; frontMs?: number | null; id: number; style: HostRecord; }; reply: 'json' };
  record_shift: { args: { session: number; frontMs?: number | null; id: number; dx: number; dy: number; }; reply: 'json' };
  record_text: { args: { session: number; frontMs?: number | null; id: number; text: HostRecord; }; reply: 'json' };
  record_delete: { args: { session: number; frontMs?: number | null; id: number; }; reply: 'json' };
  record_undo: { args: { session: number; frontMs?: number | null; }; reply: 'json' };
  record_report: { args: { session: number; sent: number; }; reply: 'json' };
  record_trim: { args: { start: number; end: number; total: number; }; reply: 'json' };
  record_clock: { args: { text: string; start: number; end: number; }; reply: 'json' };
  record_save: { args: { start: number; end: number; format: string; }; reply: 'json' };
  record_copy: { args: { start: number; end: number; format: string; }; reply: 'json' };
  record_discard: { args: { session?: number | null; }; reply: 'json' };
  record_export_cancel: { args: { id?: number | null; }; reply: 'json' };
  set_rec_passthrough: { args: { on: boolean; hole?: HostBox | null; chrome?: HostBox[] | null; drawing?: boolean | null; dragging?: boolean | null; }; reply: 'json' };
  microphone_recording_supported: { args: void; reply: 'json' };
  open_microphone_settings: { args: void; reply: 'json' };
  settings_state: { args: void; reply: 'json' };
  get_language: { args: void; reply: 'json' };
  set_language: { args: { id: string; }; reply: 'json' };
  set_copy_as: { args: { id: string; }; reply: 'json' };
  set_text_layout: { args: { id: string; }; reply: 'json' };
  set_punctuation: { args: { id: string; }; reply: 'json' };
  set_launch_at_login: { args: { enabled: boolean; }; reply: 'json' };
  set_shortcut: { args: { action: string; combination?: string | null; }; reply: 'json' };
  set_shortcut_capture: { args: { active: boolean; }; reply: 'json' };
  dismiss_settings: { args: void; reply: 'json' };
  restore_defaults: { args: { scope: string; }; reply: 'json' };
  capture_shortcut: { args: void; reply: 'json' };
  set_auto_check_updates: { args: { enabled: boolean; }; reply: 'json' };
  check_for_updates: { args: void; reply: 'json' };
  update_panel_state: { args: void; reply: 'json' };
  open_update_panel: { args: void; reply: 'json' };
  confirm_update_download: { args: void; reply: 'json' };
  cancel_update_download: { args: void; reply: 'json' };
  dismiss_update_panel: { args: void; reply: 'json' };
  confirm_update_install: { args: void; reply: 'json' };
  mark_tour_seen: { args: void; reply: 'json' };
  record_tour_state: { args: { action: string; page: number; }; reply: 'json' };
  open_user_guide: { args: void; reply: 'json' };
  open_doc: { args: { request: HostRecord; }; reply: 'json' };
  doc_read: { args: void; reply: 'json' };
  doc_back: { args: void; reply: 'json' };
}

/** Every event a page may hear, with its payload. */
export interface HostEvents {
  'language-changed': string;
  'hint-updated': string;
  'notice-updated': { kind: string; message: string };
  'capture-began': number;
  'preview-ready': number;
  'long-auto': boolean;
  'long-progress': { width: number; height: number; has: boolean; notice: string | null; png: string | null; viewX: number; viewY: number; viewW: number; viewH: number };
  'monitors-changed': string;
  'pin-metrics': { label: string } & Record<string, unknown>;
  'companion-state': { label: string; visible: boolean; conflict: boolean };
  'close-all-count': number;
  'record-export-progress': { id: number; format: string; done: number };
  'update-panel': Record<string, unknown> | null;
  'update-status': { kind: string; version: string | null };
  'doc-open': null;
  'tour-reset': null;
  'guide-reset': null;
  'appearance-changed': { choice: string; from: string };
  'appearance-asked': { from: string };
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
  overlay_capture_screen: [],
  overlay_page_ready: [],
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
  set_long_auto: [['on', false]],
  open_long_edit: [],
  close_long_edit: [['keepClipboard', true]],
  nudge_long_page: [['vertical', false], ['key', false]],
  record_start: [['session', false], ['hole', false], ['stageWidth', false], ['stageHeight', false], ['fps', false], ['systemAudio', false], ['microphone', false], ['probes', true], ['marks', true]],
  record_stop: [['frontMs', true], ['lastSeq', true], ['session', true]],
  request_microphone: [],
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
  set_rec_passthrough: [['on', false], ['hole', true], ['chrome', true], ['drawing', true], ['dragging', true]],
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
};

export const hostEventNames: readonly (keyof HostEvents)[] = [
  'language-changed',
  'hint-updated',
  'notice-updated',
  'capture-began',
  'preview-ready',
  'long-auto',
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
