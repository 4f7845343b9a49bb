/*
 * Builds the table of commands a page can call and answers lookups in it by name. Each group below
 * pairs a list of handler files with an array of rows; build_table runs every row through make,
 * which adds the owner, the reply kind and the handler file, and appends the result to one vector.
 * That vector is built on the first call to table() and not changed afterwards, so the positions,
 * pointers and spans handed out stay valid for the rest of the run. find_command narrows the
 * search through by_length, an index of positions into the same vector, and the other lookups and
 * the error texts go through find_command.
 */
#include "core/command_table.h"

#include <initializer_list>
#include <vector>

#include "core/wire_shapes.h"

namespace tovenix::core {
namespace {

using enum ArgType;
constexpr CommandMode kMain = CommandMode::Main;
constexpr CommandMode kTask = CommandMode::Task;

// The flag set here decides what a missing or null value does: with req it is an argument error,
// with opt the handler gets none. OverlayBoxList ignores the flag, so `chrome`, `mask` and `shown`
// may be left out although their rows say req.
constexpr ArgDef req(std::string_view key, ArgType type) { return {key, type, false}; }
constexpr ArgDef opt(std::string_view key, ArgType type) { return {key, type, true}; }

using namespace wire;
using namespace shapes;

constexpr WireType kRects = list(kRectType);
constexpr WireType kRecognizedLineType = shape(kRecognizedLine);

// One row as written in the group tables. Rows are filled by position, so a row that gives
// no_page_caller must also give its args and reply, even when args is just {}. The owner and the
// handler file are not part of a row; they come from the group it stands in. The array behind
// `args` lives as long as the static row that holds it.
struct Entry {
  std::string_view name;
  CommandMode mode;
  std::initializer_list<ArgDef> args = {};
  WireType reply = unknown;  // every entry names its reply: a table test refuses one left unknown
  std::string_view no_page_caller = {};  // why no page calls it, for the few kept without a caller
};

// Where a group's handlers are registered: a source file and the commands it registers. A group's
// first file is listed without commands: it registers every command of the group no other file names.
struct HandlerFile {
  std::string_view path;
  std::initializer_list<std::string_view> commands = {};
};

// The first file that names the command wins. With the capture list, copy_color gives
// clipboard_commands.cpp, while begin_capture is named nowhere and falls through to the first
// entry, capture_commands.cpp. A misspelled name in a file's list is not noticed here: the real
// command simply falls back to the group's first file.
std::string_view handler_file_of(std::string_view command, std::initializer_list<HandlerFile> files) {
  for (const HandlerFile& file : files) {
    for (std::string_view named : file.commands) {
      if (named == command) return file.path;
    }
  }
  // Needs a list with at least one entry, and the group's default file has to stand first in it.
  return files.begin()->path;
}

// Turns a row into the definition the rest of the program reads. The argument definitions are
// copied into the definition's own storage; names, keys and paths remain views of string literals,
// which live for the whole run.
CommandDef make(Subsystem owner, const Entry& entry, std::initializer_list<HandlerFile> files) {
  // Derived from the reply type so that the two cannot disagree. The rows that reply `bytes`,
  // preview_rgba and pin_pixels, are the ones meant to get ReplyKind::Bytes; null replies and
  // lists count as Json.
  const ReplyKind kind = entry.reply.kind == WireKind::Bytes ? ReplyKind::Bytes : ReplyKind::Json;
  // Filled by position, so this list must follow the field order of CommandDef. The argument
  // storage and its count start empty and are filled by the loop below.
  CommandDef def{entry.name, entry.mode, kind, entry.reply, owner, {}, 0, handler_file_of(entry.name, files),
                 entry.no_page_caller};
  // Keeps the row's order, which is the order arguments are decoded in and so decides which error
  // is reported first. arg_storage must have room for the longest list in the tables, the twelve
  // arguments of add_rectangle.
  for (const ArgDef& arg : entry.args) def.arg_storage[def.arg_count++] = arg;
  return def;
}

// Named by four groups: capture, recording edit, settings and documents. Commands registered in
// this one file still keep the owner of the group their row stands in.
constexpr std::string_view kDispatcherCommands = "src/core/commands/dispatcher_commands.cpp";

// Screen capture and capture session: the session, its picture, loupe, selection, copy and save.
const std::initializer_list<HandlerFile> kCaptureHandlers = {
    {"src/capture/capture_commands.cpp"},
    {"src/capture/snap_target_commands.cpp", {"window_targets", "element_chain", "request_accessibility"}},
    {"src/capture/hint_notice_commands.cpp", {"current_hint", "current_notice", "dismiss_notice"}},
    {"src/capture/clipboard_commands.cpp", {"copy_text", "copy_color"}},
    {kDispatcherCommands, {"accessibility_trusted", "open_screen_settings"}},
};
// The argument types differ on purpose of use: loupe_pixels takes Int64 and refuses a fraction
// such as 10.5, while element_chain and commit_selection take Number and accept it. `generation`
// is Uint64, so a negative one fails in decoding and does not reach a handler. If both x and y of
// loupe_pixels are bad, the error names x, because it is listed first.
const Entry kCapture[] = {
    {"app_info", kMain, {}, shape(kAppInfo), "the shortcut's keys show in the tray and the hint, which read them on the host"},
    {"capture_caps", kMain, {}, shape(kCaptureCaps)},
    {"current_notice", kMain, {}, or_null(shape(kNotice))},
    {"current_hint", kMain, {}, or_null(text)},
    {"begin_capture", kMain, {}, null},
    {"preview_rgba", kMain, {}, bytes},
    {"loupe_pixels", kMain, {req("x", Int64), req("y", Int64)}, shape(kLoupeSample)},
    {"reveal_overlay", kMain, {req("generation", Uint64)}, null},
    {"show_selection_clear", kMain, {req("generation", Uint64), opt("region", OverlayBox)}, null},
    {"overlay_capture_screen", kMain, {}, or_null(kRectType)},
    {"overlay_page_ready", kMain, {}, null},
    {"capture_heard", kMain, {req("generation", Uint64)}, null},
    {"span_overlay_to_second_screen", kMain, {opt("physical", FourInt32)}, shape(kSpanReply)},
    {"commit_selection", kMain,
     {req("x", Number), req("y", Number), req("width", Number), req("height", Number), req("stageWidth", Number),
      req("stageHeight", Number)}, null},
    {"copy_current", kTask, {}, null},
    {"element_chain", kTask, {req("x", Number), req("y", Number)}, shape(kElementChain)},
    {"request_accessibility", kMain, {}, boolean},
    {"window_targets", kMain, {}, kRects},
    {"save_png", kMain, {}, boolean},
    {"cancel_capture", kMain, {opt("keepClipboard", Bool)}, null},
    {"capture_render_failed", kMain, {req("generation", Uint64), req("phase", Text), req("kind", Text)}, boolean},
    {"capture_generation", kMain, {}, number},
    {"dismiss_notice", kMain, {}, null},
    {"modifier_state", kMain, {}, shape(kModifierState)},
    {"primary_button_changes", kMain, {}, shape(kButtonChanges)},
    {"copy_color", kTask, {req("text", Text)}, text},
    {"copy_text", kMain, {req("text", Text)}, null, "the loupe's colour goes through copy_color"},
    {"accessibility_trusted", kMain, {}, boolean},
    {"open_screen_settings", kMain, {}, null},
};

// Annotation marks (they belong to the capture session).
const std::initializer_list<HandlerFile> kMarkHandlers = {{"src/capture/mark_commands.cpp"}};
// revise_rectangle carries the look of a mark and reshape_rectangle its place, size and rotation;
// both carry `shape`, and both pick the mark by an unsigned `index`, so -1 is refused before the
// handler runs. For replace_rectangles the dispatcher checks only that `marks` is an array; its
// content is up to the reader registered for MarkInputList.
const Entry kMarks[] = {
    {"add_rectangle", kMain,
     {req("x", Number), req("y", Number), req("width", Number), req("height", Number), req("stageWidth", Number),
      req("stageHeight", Number), req("color", Text), req("stroke", Number), req("shape", Text), req("line", Text),
      req("radius", Number), req("fill", Text)}, null},
    {"revise_rectangle", kMain,
     {req("stageWidth", Number), req("color", Text), req("stroke", Number), req("shape", Text), req("line", Text),
      req("radius", Number), req("fill", Text), req("index", Uint64)}, null},
    {"reshape_rectangle", kMain,
     {req("x", Number), req("y", Number), req("width", Number), req("height", Number), req("stageWidth", Number),
      req("stageHeight", Number), req("rotation", Number), req("shape", Text), req("index", Uint64)}, null},
    {"replace_rectangles", kMain,
     {req("marks", MarkInputList), req("stageWidth", Number), req("stageHeight", Number), req("reason", Text)},
     null},
};

// Pins.
const std::initializer_list<HandlerFile> kPinHandlers = {{"src/pins/pins_commands.cpp"}};
// Rows address their target by `label`, `handle`, `edge` or `window`. All four are plain Text, so
// decoding cannot tell a label from a handle: a call to fade_click_through that sends `label`
// fails for the missing key `handle`, but a label sent under the key `handle` decodes and only the
// handler can turn it down.
const Entry kPins[] = {
    {"pin_current", kTask, {}, shape(kPinnedCapture)},
    {"pin_source", kMain, {req("label", Text)}, shape(kPinSourceReply)},
    {"pin_pixels", kMain, {req("label", Text)}, bytes, "the pin window paints its picture itself"},
    {"pin_painted", kMain, {}, null},
    {"fit_pin", kTask, {req("label", Text), req("width", Number), req("height", Number)}, shape(kPinSize)},
    {"close_pin", kTask, {req("label", Text)}, null},
    {"zoom_pin", kTask, {req("label", Text), req("delta", Number)}, shape(kPinSize), "the wheel goes through pin_wheel"},
    {"pin_wheel", kTask, {req("label", Text), req("delta", Number), opt("control", Bool)}, shape(kPinSize)},
    {"reset_pin_scale", kTask, {req("label", Text)}, shape(kPinSize)},
    {"fade_pin", kTask, {req("label", Text), req("delta", Number)}, shape(kPinSize), "the wheel goes through pin_wheel"},
    {"toggle_click_through", kTask, {req("label", Text)}, shape(kPinSize)},
    {"leave_click_through", kTask, {req("handle", Text)}, shape(kPinSize)},
    {"fade_click_through", kTask, {req("handle", Text), req("delta", Number)}, shape(kPinSize)},
    {"pin_drag_begin", kTask, {req("label", Text)}, null},
    {"pin_drag_end", kTask, {}, null},
    {"flip_pin", kTask, {req("label", Text), req("horizontal", Bool)}, shape(kPinSize)},
    {"rotate_pin", kTask, {req("label", Text), req("clockwise", Bool)}, shape(kPinSize)},
    {"straighten_pin", kTask, {req("label", Text)}, shape(kPinSize)},
    {"tuck_pin", kTask, {req("label", Text)}, null},
    {"untuck_pin", kTask, {req("edge", Text)}, null},
    {"edge_side", kMain, {req("edge", Text)}, boolean},
    {"companion_state", kMain, {req("window", Text)}, shape(kCompanionState)},
    {"close_all_count", kMain, {}, number},
    {"confirm_close_all", kTask, {}, null},
    {"dismiss_close_all", kTask, {}, null},
};

// Text recognition.
const std::initializer_list<HandlerFile> kTextRecognitionHandlers = {{"src/ocr/ocr_commands.cpp"}};
// recognize_text is the one kTask row here; its cancel command is kMain. process_ocr_text may
// reply null in place of a text, so its caller has to handle both.
const Entry kTextRecognition[] = {
    {"recognize_text", kTask, {}, list(kRecognizedLineType)},
    {"cancel_text_recognition", kMain, {}, null},
    {"ocr_languages", kMain, {}, shape(kOcrLanguages)},
    {"open_ocr_settings", kMain, {}, null},
    {"copy_ocr_text", kMain, {req("text", Text)}, null},
    {"process_ocr_text", kMain, {req("text", Text)}, or_null(text)},
};

// Long capture.
const std::initializer_list<HandlerFile> kLongCaptureHandlers = {{"src/longcap/long_commands.cpp"}};
// set_long_scroll may come without a `hole`, but start_long_stitch may not. A missing `grab` or
// `crossSkip` reaches the handler as none, not as an empty box or 0, whereas a missing `mask`
// arrives as an empty list.
const Entry kLongCapture[] = {
    {"set_long_scroll", kMain, {req("on", Bool), opt("hole", OverlayBox), req("chrome", OverlayBoxList)}, null},
    {"start_long_stitch", kMain,
     {req("vertical", Bool), req("hole", OverlayBox), opt("grab", OverlayBox), req("mask", OverlayBoxList),
      opt("crossSkip", Number)}, null},
    {"stop_long_stitch", kMain, {}, null},
    // Whether stitching goes on from the picture an action took (false: it has stopped for good).
    {"resume_long_stitch", kMain, {}, boolean},
    {"set_long_auto", kMain, {req("on", Bool)}, null},
    {"open_long_edit", kMain, {}, null},
    // The page sends the capture's keepClipboard flag here as it does to cancel_capture; it is ignored.
    {"close_long_edit", kMain, {opt("keepClipboard", Bool)}, null},
    {"nudge_long_page", kMain, {req("vertical", Bool), req("key", Text)}, null},
};

// Recording engine.
const std::initializer_list<HandlerFile> kRecordingHandlers = {
    {"src/record/record_commands.cpp"},
    {"src/record/microphone_commands.cpp", {"request_microphone"}},
};
// `fps` is Uint32, so 29.97 and -1 are both refused. Missing `probes` or `marks` give none rather
// than an empty list, unlike the rectangle lists. Everything record_stop takes is optional, so a
// call with an empty body decodes to three none values and the handler must cope with that.
const Entry kRecording[] = {
    {"record_start", kTask,
     {req("session", Uint64), req("hole", OverlayBox), req("stageWidth", Number), req("stageHeight", Number),
      req("fps", Uint32), req("systemAudio", Bool), req("microphone", Bool), opt("probes", ProbeInputList),
      opt("marks", MarkInputList)}, boolean},
    {"record_stop", kTask, {opt("frontMs", Number), opt("lastSeq", Uint64), opt("session", Uint64)},
     shape(kRecordingStop)},
    {"request_microphone", kTask, {}, boolean},
    // The button of the notice that tells of a recording an earlier run left unfinished.
    {"open_rescued_folder", kMain, {}, null},
};

// Recording timeline, editing and export: the live annotations of a running recording, its controls,
// and the editor's trim, save and copy, and the pages' diagnostic stages (record_front_stage).
const std::initializer_list<HandlerFile> kRecordingEditHandlers = {
    {"src/record/live_annotation_commands.cpp"},
    {"src/record/recording_control_commands.cpp",
     {"record_pause", "record_resume", "record_retake", "record_status", "record_probe", "record_front_stage",
      "set_rec_passthrough"}},
    {"src/record/edit/edit_commands.cpp",
     {"record_trim", "record_clock", "record_save", "record_copy", "record_discard", "record_export_cancel"}},
    {kDispatcherCommands, {"microphone_recording_supported", "open_microphone_settings"}},
};
// Rows that take a `session` list it first, so a bad session is reported ahead of any fault in the
// mark, samples or style that follow. It is required throughout except in record_discard.
// `frontMs` is optional wherever it appears here, and its absence reaches the handler as none,
// which is different from a sent 0. `id` is Uint32 for the annotation commands but an optional
// Uint64 for record_export_cancel.
const Entry kRecordingEdit[] = {
    {"record_pause", kMain, {req("session", Uint64), opt("frontMs", Number)}, null},
    {"record_resume", kMain, {req("session", Uint64), opt("probes", ProbeInputList)}, null},
    {"record_retake", kMain, {req("session", Uint64), opt("probes", ProbeInputList)}, null},
    {"record_status", kMain, {}, shape(kRecordingStatus)},
    {"record_probe", kMain, {req("frontBeforeMs", Number)}, shape(kClockProbeReply)},
    {"record_front_stage", kMain, {req("stage", Text), opt("detail", Text)}, null},
    {"record_begin", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("mark", MarkInput), opt("samples", PointInputList)}, list(number)},
    {"record_grow", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("samples", PointInputList)}, null},
    {"record_reshape", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("mark", MarkInput),
      opt("samples", PointInputList)}, null},
    {"record_restyle", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("style", StyleInput)}, null},
    {"record_shift", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("dx", Number), req("dy", Number)}, null},
    {"record_text", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("text", TextInput)}, null,
     "a text's raster goes with record_begin and record_reshape"},
    {"record_delete", kMain, {req("session", Uint64), opt("frontMs", Number), req("id", Uint32)}, null},
    {"record_undo", kMain, {req("session", Uint64), opt("frontMs", Number)}, null},
    {"record_report", kMain, {req("session", Uint64), req("sent", Uint64)}, null},
    {"record_trim", kMain, {req("start", Number), req("end", Number), req("total", Number)}, shape(kTrimRange)},
    {"record_clock", kMain, {req("text", Text), req("start", Number), req("end", Number)}, or_null(number)},
    {"record_save", kTask, {req("start", Number), req("end", Number), req("format", Text)}, boolean},
    {"record_copy", kTask, {req("start", Number), req("end", Number), req("format", Text)}, null},
    {"record_discard", kTask, {opt("session", Uint64)}, null},
    {"record_export_cancel", kMain, {opt("id", Uint64)}, null},
    {"set_rec_passthrough", kMain,
     {req("on", Bool), opt("hole", OverlayBox), req("chrome", OverlayBoxList), opt("drawing", Bool),
      opt("dragging", Bool), req("shown", OverlayBoxList)}, null},
    {"microphone_recording_supported", kMain, {}, boolean},
    {"open_microphone_settings", kMain, {}, null},
};

// Settings window and self-update.
const std::initializer_list<HandlerFile> kSettingsHandlers = {
    {"src/settings/settings_commands.cpp"},
    {"src/settings/shortcut_commands.cpp",
     {"set_launch_at_login", "set_shortcut", "set_shortcut_capture", "capture_shortcut"}},
    {"src/settings/update_commands.cpp",
     {"check_for_updates", "update_panel_state", "open_update_panel", "confirm_update_download",
      "cancel_update_download", "dismiss_update_panel", "confirm_update_install"}},
    {"src/core/commands/language_commands.cpp", {"get_language", "set_language"}},
    {kDispatcherCommands, {"quit_app"}},
};
// Most setters reply with the whole settings state, so the page can redraw from the reply;
// set_language replies with the language state and set_shortcut_capture with null. A set_shortcut
// call without `combination` is valid and passes none to the handler. The rows that reply with the
// update panel may reply null instead.
const Entry kSettings[] = {
    {"settings_state", kMain, {}, shape(kSettingsState)},
    {"get_language", kMain, {}, shape(kLanguageState)},
    {"set_language", kMain, {req("id", Text)}, shape(kLanguageState)},
    {"set_copy_as", kMain, {req("id", Text)}, shape(kSettingsState)},
    {"set_text_layout", kMain, {req("id", Text)}, shape(kSettingsState)},
    {"set_punctuation", kMain, {req("id", Text)}, shape(kSettingsState)},
    {"set_launch_at_login", kMain, {req("enabled", Bool)}, shape(kSettingsState)},
    {"set_shortcut", kMain, {req("action", Text), opt("combination", Text)}, shape(kSettingsState)},
    {"set_shortcut_capture", kMain, {req("active", Bool)}, null},
    {"dismiss_settings", kTask, {}, null},
    // Quit within reach where no notification area shows the tray's menu.
    {"quit_app", kMain, {}, null},
    {"restore_defaults", kMain, {req("scope", Text)}, shape(kRestoreReply)},
    {"capture_shortcut", kMain, {}, text},
    {"set_auto_check_updates", kMain, {req("enabled", Bool)}, shape(kSettingsState)},
    {"check_for_updates", kTask, {}, shape(kSettingsState)},
    {"update_panel_state", kMain, {}, or_null(shape(kUpdatePanel))},
    {"open_update_panel", kMain, {}, or_null(shape(kUpdatePanel))},
    {"confirm_update_download", kMain, {}, or_null(shape(kUpdatePanel))},
    {"cancel_update_download", kMain, {}, null},
    {"dismiss_update_panel", kMain, {}, null},
    {"confirm_update_install", kMain, {}, or_null(shape(kUpdatePanel))},
};

// Documents, welcome tour and user guide.
const std::initializer_list<HandlerFile> kDocumentHandlers = {{"src/docs/docs_commands.cpp"},
                                                               {kDispatcherCommands, {"view_ready", "tray_host_present"}}};
// record_tour_state belongs here despite its prefix: the owner comes from the group, not from the
// name. open_doc expects its object under the key `request`, not as the body itself, and a key
// given twice inside that object is refused.
const Entry kDocuments[] = {
    {"mark_tour_seen", kMain, {}, null},
    {"record_tour_state", kMain, {req("action", Text), req("page", Uint32)}, null},
    {"open_user_guide", kTask, {}, null},
    {"open_doc", kTask, {req("request", DocRequest)}, null},
    {"doc_read", kMain, {}, or_null(shape(kDocRecord))},
    {"doc_back", kMain, {}, null},
    // The settings, document, tour and guide pages: what the window should show is rendered.
    {"view_ready", kMain, {}, null},
    // The tour and the guide send the user to the tray's menu, unless no notification area shows it.
    {"tray_host_present", kMain, {}, boolean},
};

// The order of these calls, and of the rows within each group, fixes every position find_command
// returns. Capture has 29 rows and Marks 4, so pin_current, the first pin row, sits at position
// 33. A row added earlier moves all later positions, so a position means something only within one
// run of one build.
std::vector<CommandDef> build_table() {
  std::vector<CommandDef> table;
  // Nothing checks that owner, rows and files belong together. A group passed with another group's
  // list would still compile, and its commands would carry the wrong handler file.
  auto add = [&table](Subsystem owner, std::span<const Entry> entries, std::initializer_list<HandlerFile> files) {
    for (const Entry& entry : entries) table.push_back(make(owner, entry, files));
  };
  add(Subsystem::Capture, kCapture, kCaptureHandlers);
  add(Subsystem::Marks, kMarks, kMarkHandlers);
  add(Subsystem::Pins, kPins, kPinHandlers);
  add(Subsystem::TextRecognition, kTextRecognition, kTextRecognitionHandlers);
  add(Subsystem::LongCapture, kLongCapture, kLongCaptureHandlers);
  add(Subsystem::Recording, kRecording, kRecordingHandlers);
  add(Subsystem::RecordingEdit, kRecordingEdit, kRecordingEditHandlers);
  add(Subsystem::Settings, kSettings, kSettingsHandlers);
  add(Subsystem::Documents, kDocuments, kDocumentHandlers);
  return table;
}

// The function-local static is built once, on first use, even when several threads arrive
// together. Nothing may add to the vector later: growing it could move the elements and leave
// earlier pointers and spans dangling.
const std::vector<CommandDef>& table() {
  static const std::vector<CommandDef> built = build_table();
  return built;
}

// Table positions grouped by name length, so a lookup compares only the few names of the same length.
using LengthIndex = std::array<std::vector<std::size_t>, kMaxCommandNameLength + 1>;

// Built once from table(), which it forces into existence first. It stores positions rather than
// pointers or copies of names.
const LengthIndex& by_length() {
  static const LengthIndex index = [] {
    LengthIndex built;
    const auto& defs = table();
    // The name's length is used directly as the array index, which is why the array has
    // kMaxCommandNameLength + 1 slots; a longer name in the table would need that constant raised.
    // For example, app_info at position 0 and save_png at position 18 both have 8 characters, so
    // slot 8 starts with 0, 18.
    for (std::size_t i = 0; i < defs.size(); ++i) built[defs[i].name.size()].push_back(i);
    return built;
  }();
  return index;
}

}  // namespace

// The span views the static vector itself, in the order build_table added the groups.
std::span<const CommandDef> command_table() { return table(); }

// Gives the position in command_table(), or none for an unknown name. The match is exact,
// including case.
std::optional<std::size_t> find_command(std::string_view name) {
  // This must come before the index is read: the name comes from the caller, and a length above
  // the maximum would reach past the end of the array. An empty name finds nothing when the
  // minimum is above zero, and otherwise meets a slot without a match.
  if (name.size() < kMinCommandNameLength || name.size() > kMaxCommandNameLength) return std::nullopt;
  const auto& defs = table();
  // Positions were added in ascending order, so if a name stood in the table twice, the earlier
  // row would be found.
  for (std::size_t i : by_length()[name.size()]) {
    if (defs[i].name == name) return i;
  }
  return std::nullopt;
}

// The pointer refers to an element of the static table, so the caller does not own it and may keep
// it. It is null for an unknown name, which callers must check.
const CommandDef* find_command_def(std::string_view name) {
  auto index = find_command(name);
  return index ? &table()[*index] : nullptr;
}

// The phrases start in lower case because not_available_error puts them after a colon.
std::string_view subsystem_name(Subsystem owner) {
  switch (owner) {
    case Subsystem::Capture: return "the screen capture subsystem";
    case Subsystem::Marks: return "the annotation marks subsystem";
    case Subsystem::Pins: return "the pins subsystem";
    case Subsystem::TextRecognition: return "the text recognition subsystem";
    case Subsystem::LongCapture: return "the long capture subsystem";
    case Subsystem::Recording: return "the recording engine";
    case Subsystem::RecordingEdit: return "the recording timeline and export subsystem";
    case Subsystem::Settings: return "the settings and update subsystem";
    case Subsystem::Documents: return "the documents subsystem";
  }
  // Reached only by a value outside the listed enumerators. The switch has no default, so a
  // compiler that warns about unhandled enumerators can point out a newly added Subsystem here.
  return "its subsystem";
}

// For fit_pin this gives "fit_pin is not available in this build: the pins subsystem is not built
// yet."
std::string not_available_error(const CommandDef& def) {
  std::string text(def.name);
  text.append(" is not available in this build: ").append(subsystem_name(def.owner)).append(" is not built yet.");
  return text;
}

// Takes a bare name, which need not be in the table. Without a definition there is no owner to
// name, so an unknown command gets the shorter sentence that ends after "build".
std::string not_available_error(std::string_view command) {
  const CommandDef* def = find_command_def(command);
  if (!def) return std::string(command) + " is not available in this build.";
  return not_available_error(*def);
}

}  // namespace tovenix::core
