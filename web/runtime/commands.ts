// The page's side of the host commands. What each command takes and the kind
// of its answer come from the host's table (contract.gen.ts, generated from
// it and checked by a test); `invoke` is typed from there. `CommandMap` below
// is the page's own reading of the commands it calls: the arguments it sends
// and the JSON reply it expects. Views add the commands they call to it. The
// check at the end of this file stops the build when an entry names a command
// the host does not have, sends a key the host does not read, leaves out one
// it needs, or expects JSON where the host answers bytes (or the reverse).

import type { HostCommands } from './contract.gen';
import type { Language } from './i18n';

export interface LanguageChoice {
  id: string;
  label: string;
}

/** Reply of `get_language` and `set_language`; the page reads only `language`. */
export interface LanguageState {
  language: string;
  choices: LanguageChoice[];
  chosen: boolean;
}

/** A rectangle as the host writes it: stage units unless the command says physical pixels. */
export interface HostRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Reply of `capture_caps`; its keys are snake_case, unlike the rest of the protocol. */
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

export interface ModifierState {
  shift: boolean;
  control: boolean;
  alt: boolean;
  known: boolean;
}

/** Reply of `loupe_pixels`: the colour under the pointer and a 15 x 11 grid of RGBA cells. */
export interface LoupeSample {
  r: number;
  g: number;
  b: number;
  cells: number[];
}

export interface SpanReply {
  frame: HostRect;
  captureScreen: HostRect;
  capture: HostRect;
  second: HostRect | null;
  scale: number;
}

export interface StageRegionArgs {
  x: number;
  y: number;
  width: number;
  height: number;
  stageWidth: number;
  stageHeight: number;
}

/** A document the document window is asked to show (a record, as the host's table reads it). */
export type DocRequest = {
  id: string;
  from: string;
  title: string | null;
  lang: string | null;
  region: string | null;
  version: string | null;
  effective: string | null;
  body: string | null;
};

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

/** The settings window's state record. */
export interface SettingChoice {
  id: string;
  label: string;
}
export interface ShortcutRow {
  id: string;
  label: string;
  keys: string | null;
}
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
  updateStatus: { kind: string; version: string | null };
}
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

export interface CommandMap {
  get_language: { args: void; reply: LanguageState };
  set_language: { args: { id: Language }; reply: LanguageState };

  // The capture overlay.
  capture_generation: { args: void; reply: number };
  capture_caps: { args: void; reply: CaptureCaps };
  preview_rgba: { args: void; reply: ArrayBuffer };
  reveal_overlay: { args: { generation: number }; reply: null };
  overlay_page_ready: { args: void; reply: null };
  window_targets: { args: void; reply: HostRect[] };
  accessibility_trusted: { args: void; reply: boolean };
  request_accessibility: { args: void; reply: boolean };
  element_chain: { args: { x: number; y: number }; reply: ElementChainReply };
  modifier_state: { args: void; reply: ModifierState };
  primary_button_changes: { args: void; reply: { changes: number } };
  commit_selection: { args: StageRegionArgs; reply: null };
  copy_current: { args: void; reply: unknown };
  pin_current: { args: void; reply: unknown };
  save_png: { args: void; reply: boolean };
  cancel_capture: { args: { keepClipboard: boolean }; reply: null };
  capture_render_failed: { args: { generation: number; phase: string; kind: string }; reply: boolean };
  loupe_pixels: { args: { x: number; y: number }; reply: LoupeSample };
  copy_color: { args: { text: string }; reply: string };
  overlay_capture_screen: { args: void; reply: HostRect | null };
  span_overlay_to_second_screen: { args: { physical: number[] | null }; reply: SpanReply };

  // Pins: the pin view, its edge tab, handle and tip card, and the close-all window.
  pin_source: { args: { label: string }; reply: unknown };
  pin_pixels: { args: { label: string }; reply: ArrayBuffer | number[] };
  pin_painted: { args: void; reply: null };
  fit_pin: { args: { label: string; width: number; height: number }; reply: unknown };
  pin_wheel: { args: { label: string; delta: number; control: boolean }; reply: unknown };
  reset_pin_scale: { args: { label: string }; reply: unknown };
  flip_pin: { args: { label: string; horizontal: boolean }; reply: unknown };
  rotate_pin: { args: { label: string; clockwise: boolean }; reply: unknown };
  straighten_pin: { args: { label: string }; reply: unknown };
  toggle_click_through: { args: { label: string }; reply: unknown };
  leave_click_through: { args: { handle: string }; reply: unknown };
  fade_click_through: { args: { handle: string; delta: number }; reply: unknown };
  companion_state: { args: { window: string }; reply: unknown };
  pin_drag_begin: { args: { label: string }; reply: null };
  pin_drag_end: { args: void; reply: null };
  close_pin: { args: { label: string }; reply: null };
  tuck_pin: { args: { label: string }; reply: null };
  untuck_pin: { args: { edge: string }; reply: null };
  edge_side: { args: { edge: string }; reply: boolean };
  close_all_count: { args: void; reply: number };
  confirm_close_all: { args: void; reply: null };
  dismiss_close_all: { args: void; reply: null };

  // Other subsystems' commands the capture overlay sends; their replies are ignored.
  record_front_stage: { args: { stage: string; detail: string }; reply: unknown };
  set_long_scroll: { args: { on: boolean; hole?: HostRect; chrome: HostRect[] }; reply: unknown };
  start_long_stitch: {
    args: { vertical: boolean; hole: HostRect; grab: HostRect; mask: HostRect[]; crossSkip: number };
    reply: unknown;
  };
  stop_long_stitch: { args: void; reply: unknown };
  open_long_edit: { args: void; reply: unknown };
  nudge_long_page: { args: { vertical: boolean; key: string }; reply: unknown };
  set_long_auto: { args: { on: boolean }; reply: unknown };
  close_long_edit: { args: { keepClipboard: boolean }; reply: unknown };
  recognize_text: { args: void; reply: unknown };
  cancel_text_recognition: { args: void; reply: unknown };
  ocr_languages: { args: void; reply: unknown };
  process_ocr_text: { args: { text: string }; reply: unknown };
  copy_ocr_text: { args: { text: string }; reply: unknown };
  open_ocr_settings: { args: void; reply: unknown };
  replace_rectangles: {
    args: { marks: unknown[]; stageWidth: number; stageHeight: number; reason: string };
    reply: unknown;
  };
  record_status: { args: void; reply: unknown };

  // The settings window.
  settings_state: { args: void; reply: SettingsState };
  set_copy_as: { args: { id: string }; reply: SettingsState };
  set_text_layout: { args: { id: string }; reply: SettingsState };
  set_punctuation: { args: { id: string }; reply: SettingsState };
  set_launch_at_login: { args: { enabled: boolean }; reply: SettingsState };
  set_auto_check_updates: { args: { enabled: boolean }; reply: SettingsState };
  set_shortcut: { args: { action: string; combination: string | null }; reply: SettingsState };
  set_shortcut_capture: { args: { active: boolean }; reply: null };
  restore_defaults: { args: { scope: string }; reply: RestoreReply };
  dismiss_settings: { args: void; reply: null };
  check_for_updates: { args: void; reply: SettingsState };
  update_panel_state: { args: void; reply: UpdatePanel | null };
  open_update_panel: { args: void; reply: UpdatePanel | null };
  confirm_update_download: { args: void; reply: UpdatePanel | null };
  cancel_update_download: { args: void; reply: null };
  dismiss_update_panel: { args: void; reply: null };
  confirm_update_install: { args: void; reply: UpdatePanel | null };

  // The markup editor's shape commands; positions and sizes in stage units.
  add_rectangle: {
    args: StageRegionArgs & { color: string; stroke: number; shape: string; line: string; radius: number; fill: string };
    reply: null;
  };
  revise_rectangle: {
    args: { stageWidth: number; color: string; stroke: number; shape: string; line: string; radius: number; fill: string; index: number };
    reply: null;
  };
  reshape_rectangle: { args: StageRegionArgs & { rotation: number; shape: string; index: number }; reply: null };

  // Documents, welcome tour and user guide.
  open_doc: { args: { request: DocRequest }; reply: null };
  doc_read: { args: void; reply: DocRecord | null };
  doc_back: { args: void; reply: null };
  mark_tour_seen: { args: void; reply: null };
  record_tour_state: { args: { action: string; page: number }; reply: null };
  open_user_guide: { args: void; reply: null };
  capture_shortcut: { args: void; reply: string };
}

export type CommandName = keyof HostCommands;
/** The arguments the host reads, as its table lists them. */
export type CommandArgs<K extends CommandName> = HostCommands[K]['args'];
/** Bytes for a byte answer; the page's reading of a JSON answer where it has one, else unknown. */
export type CommandReply<K extends CommandName> = HostCommands[K]['reply'] extends 'bytes'
  ? ArrayBuffer
  : K extends keyof CommandMap
    ? CommandMap[K]['reply']
    : unknown;

// ---- the check of the page's map against the host's table ----

type RequiredKeys<T> = { [P in keyof T]-?: undefined extends T[P] ? never : P }[keyof T];
type ArgsAgree<Page, Host> = [Page] extends [void]
  ? [Host] extends [void]
    ? true
    : RequiredKeys<Host> extends never
      ? true
      : false
  : [Host] extends [void]
    ? false
    : Exclude<keyof Page, keyof Host> extends never
      ? Exclude<RequiredKeys<Host>, keyof Page> extends never
        ? Page extends Host
          ? true
          : false
        : false
      : false;
type ReplyAgrees<Reply, Kind> = Kind extends 'bytes'
  ? [ArrayBuffer] extends [Reply]
    ? true
    : false
  : [Reply] extends [ArrayBuffer]
    ? false
    : true;
type Disagreement = {
  [K in keyof CommandMap]: K extends CommandName
    ? ArgsAgree<CommandMap[K]['args'], HostCommands[K]['args']> extends true
      ? ReplyAgrees<CommandMap[K]['reply'], HostCommands[K]['reply']> extends true
        ? never
        : K
      : K
    : K;
}[keyof CommandMap];

/**
 * Compiles only while every entry of `CommandMap` agrees with the host's table;
 * otherwise the error names the commands that disagree.
 */
export const pageAgreesWithHost: [Disagreement] extends [never] ? true : { disagree: Disagreement } = true;
