#include "core/command_table.h"

#include <initializer_list>
#include <vector>

namespace tovenix::core {
namespace {

using enum ArgType;
constexpr CommandMode kMain = CommandMode::Main;
constexpr CommandMode kTask = CommandMode::Task;

constexpr ArgDef req(std::string_view key, ArgType type) { return {key, type, false}; }
constexpr ArgDef opt(std::string_view key, ArgType type) { return {key, type, true}; }

struct Entry {
  std::string_view name;
  CommandMode mode;
  std::initializer_list<ArgDef> args = {};
};

// The commands whose answer is raw bytes; every other answers JSON.
constexpr std::string_view kByteReplies[] = {"preview_rgba", "pin_pixels"};

constexpr ReplyKind reply_kind(std::string_view name) {
  for (std::string_view bytes : kByteReplies) {
    if (bytes == name) return ReplyKind::Bytes;
  }
  return ReplyKind::Json;
}

constexpr CommandDef make(Subsystem owner, const Entry& entry) {
  CommandDef def{entry.name, entry.mode, reply_kind(entry.name), owner, {}, 0};
  for (const ArgDef& arg : entry.args) def.arg_storage[def.arg_count++] = arg;
  return def;
}

// Screen capture and capture session. Handlers: src/capture/capture_commands.cpp (the session, its picture,
// loupe, selection, copy and save), capture/snap_targets.cpp (window_targets, element_chain,
// request_accessibility), capture/hint_notice_commands.cpp (current_hint, current_notice, dismiss_notice),
// capture/clipboard_writer.cpp (copy_text, copy_color); the dispatcher's own in
// core/commands/span_overlay.cpp (span_overlay_to_second_screen) and core/commands/dispatcher_commands.cpp.
const Entry kCapture[] = {
    {"app_info", kMain},
    {"capture_caps", kMain},
    {"current_notice", kMain},
    {"current_hint", kMain},
    {"begin_capture", kMain},
    {"preview_rgba", kMain},
    {"loupe_pixels", kMain, {req("x", Int64), req("y", Int64)}},
    {"reveal_overlay", kMain, {req("generation", Uint64)}},
    {"overlay_capture_screen", kMain},
    {"overlay_page_ready", kMain},
    {"span_overlay_to_second_screen", kMain, {opt("physical", FourInt32)}},
    {"commit_selection", kMain,
     {req("x", Number), req("y", Number), req("width", Number), req("height", Number), req("stageWidth", Number),
      req("stageHeight", Number)}},
    {"copy_current", kTask},
    {"element_chain", kTask, {req("x", Number), req("y", Number)}},
    {"request_accessibility", kMain},
    {"window_targets", kMain},
    {"save_png", kMain},
    {"cancel_capture", kMain, {opt("keepClipboard", Bool)}},
    {"capture_render_failed", kMain, {req("generation", Uint64), req("phase", Text), req("kind", Text)}},
    {"capture_generation", kMain},
    {"dismiss_notice", kMain},
    {"modifier_state", kMain},
    {"primary_button_changes", kMain},
    {"copy_color", kTask, {req("text", Text)}},
    {"copy_text", kMain, {req("text", Text)}},
    {"accessibility_trusted", kMain},
    {"open_screen_settings", kMain},
};

// Annotation marks. Handlers: src/capture/mark_commands.cpp (the marks belong to the capture session).
const Entry kMarks[] = {
    {"add_rectangle", kMain,
     {req("x", Number), req("y", Number), req("width", Number), req("height", Number), req("stageWidth", Number),
      req("stageHeight", Number), req("color", Text), req("stroke", Number), req("shape", Text), req("line", Text),
      req("radius", Number), req("fill", Text)}},
    {"revise_rectangle", kMain,
     {req("stageWidth", Number), req("color", Text), req("stroke", Number), req("shape", Text), req("line", Text),
      req("radius", Number), req("fill", Text), req("index", Uint64)}},
    {"reshape_rectangle", kMain,
     {req("x", Number), req("y", Number), req("width", Number), req("height", Number), req("stageWidth", Number),
      req("stageHeight", Number), req("rotation", Number), req("shape", Text), req("index", Uint64)}},
    {"replace_rectangles", kMain,
     {req("marks", MarkInputList), req("stageWidth", Number), req("stageHeight", Number), req("reason", Text)}},
};

// Pins. Handlers: src/pins/*_commands.cpp; pin_pixels is the dispatcher's own, core/commands/pin_pixels.cpp.
const Entry kPins[] = {
    {"pin_current", kTask},
    {"pin_source", kMain, {req("label", Text)}},
    {"pin_pixels", kMain, {req("label", Text)}},
    {"pin_painted", kMain},
    {"fit_pin", kTask, {req("label", Text), req("width", Number), req("height", Number)}},
    {"close_pin", kTask, {req("label", Text)}},
    {"zoom_pin", kTask, {req("label", Text), req("delta", Number)}},
    {"pin_wheel", kTask, {req("label", Text), req("delta", Number), opt("control", Bool)}},
    {"reset_pin_scale", kTask, {req("label", Text)}},
    {"fade_pin", kTask, {req("label", Text), req("delta", Number)}},
    {"toggle_click_through", kTask, {req("label", Text)}},
    {"leave_click_through", kTask, {req("handle", Text)}},
    {"fade_click_through", kTask, {req("handle", Text), req("delta", Number)}},
    {"pin_drag_begin", kTask, {req("label", Text)}},
    {"pin_drag_end", kTask},
    {"flip_pin", kTask, {req("label", Text), req("horizontal", Bool)}},
    {"rotate_pin", kTask, {req("label", Text), req("clockwise", Bool)}},
    {"straighten_pin", kTask, {req("label", Text)}},
    {"tuck_pin", kTask, {req("label", Text)}},
    {"untuck_pin", kTask, {req("edge", Text)}},
    {"edge_side", kMain, {req("edge", Text)}},
    {"companion_state", kMain, {req("window", Text)}},
    {"close_all_count", kMain},
    {"confirm_close_all", kTask},
    {"dismiss_close_all", kTask},
};

// Text recognition. Handlers: src/ocr/*_commands.cpp.
const Entry kTextRecognition[] = {
    {"recognize_text", kTask},
    {"cancel_text_recognition", kMain},
    {"ocr_languages", kMain},
    {"open_ocr_settings", kMain},
    {"copy_ocr_text", kMain, {req("text", Text)}},
    {"process_ocr_text", kMain, {req("text", Text)}},
};

// Long capture. Handlers: src/longcap/*_commands.cpp; set_long_scroll is the dispatcher's own,
// core/commands/long_scroll.cpp.
const Entry kLongCapture[] = {
    {"set_long_scroll", kMain, {req("on", Bool), opt("hole", OverlayBox), req("chrome", OverlayBoxList)}},
    {"start_long_stitch", kMain,
     {req("vertical", Bool), req("hole", OverlayBox), opt("grab", OverlayBox), req("mask", OverlayBoxList),
      opt("crossSkip", Number)}},
    {"stop_long_stitch", kMain},
    {"set_long_auto", kMain, {req("on", Bool)}},
    {"open_long_edit", kMain},
    // The page sends the capture's keepClipboard flag here as it does to cancel_capture; it is ignored.
    {"close_long_edit", kMain, {opt("keepClipboard", Bool)}},
    {"nudge_long_page", kMain, {req("vertical", Bool), req("key", Text)}},
};

// Recording engine. Handlers: src/record/*_commands.cpp.
const Entry kRecording[] = {
    {"record_start", kTask,
     {req("session", Uint64), req("hole", OverlayBox), req("stageWidth", Number), req("stageHeight", Number),
      req("fps", Uint32), req("systemAudio", Bool), req("microphone", Bool), opt("probes", ProbeInputList),
      opt("marks", MarkInputList)}},
    {"record_stop", kTask, {opt("frontMs", Number), opt("lastSeq", Uint64), opt("session", Uint64)}},
    {"request_microphone", kTask},
};

// Recording timeline, editing and export. Handlers: src/record/*_commands.cpp; record_front_stage is
// answered by the capture overlay, src/capture/capture_commands.cpp; microphone_recording_supported and
// open_microphone_settings are the dispatcher's own, core/commands/dispatcher_commands.cpp.
const Entry kRecordingEdit[] = {
    {"record_pause", kMain, {req("session", Uint64), opt("frontMs", Number)}},
    {"record_resume", kMain, {req("session", Uint64), opt("probes", ProbeInputList)}},
    {"record_retake", kMain, {req("session", Uint64), opt("probes", ProbeInputList)}},
    {"record_status", kMain},
    {"record_probe", kMain, {req("frontBeforeMs", Number)}},
    {"record_front_stage", kMain, {req("stage", Text), opt("detail", Text)}},
    {"record_begin", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("mark", MarkInput), opt("samples", PointInputList)}},
    {"record_grow", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("samples", PointInputList)}},
    {"record_reshape", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("mark", MarkInput),
      opt("samples", PointInputList)}},
    {"record_restyle", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("style", StyleInput)}},
    {"record_shift", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("dx", Number), req("dy", Number)}},
    {"record_text", kMain,
     {req("session", Uint64), opt("frontMs", Number), req("id", Uint32), req("text", TextInput)}},
    {"record_delete", kMain, {req("session", Uint64), opt("frontMs", Number), req("id", Uint32)}},
    {"record_undo", kMain, {req("session", Uint64), opt("frontMs", Number)}},
    {"record_report", kMain, {req("session", Uint64), req("sent", Uint64)}},
    {"record_trim", kMain, {req("start", Number), req("end", Number), req("total", Number)}},
    {"record_clock", kMain, {req("text", Text), req("start", Number), req("end", Number)}},
    {"record_save", kTask, {req("start", Number), req("end", Number), req("format", Text)}},
    {"record_copy", kTask, {req("start", Number), req("end", Number), req("format", Text)}},
    {"record_discard", kTask, {opt("session", Uint64)}},
    {"record_export_cancel", kMain, {opt("id", Uint64)}},
    {"set_rec_passthrough", kMain,
     {req("on", Bool), opt("hole", OverlayBox), req("chrome", OverlayBoxList), opt("drawing", Bool),
      opt("dragging", Bool)}},
    {"microphone_recording_supported", kMain},
    {"open_microphone_settings", kMain},
};

// Settings window and self-update. Handlers: src/settings/*_commands.cpp; get_language and set_language
// in core/commands/language_commands.cpp; set_auto_check_updates and confirm_update_download are the
// dispatcher's own, core/commands/update_commands.cpp.
const Entry kSettings[] = {
    {"settings_state", kMain},
    {"get_language", kMain},
    {"set_language", kMain, {req("id", Text)}},
    {"set_copy_as", kMain, {req("id", Text)}},
    {"set_text_layout", kMain, {req("id", Text)}},
    {"set_punctuation", kMain, {req("id", Text)}},
    {"set_launch_at_login", kMain, {req("enabled", Bool)}},
    {"set_shortcut", kMain, {req("action", Text), opt("combination", Text)}},
    {"set_shortcut_capture", kMain, {req("active", Bool)}},
    {"dismiss_settings", kTask},
    {"restore_defaults", kMain, {req("scope", Text)}},
    {"capture_shortcut", kMain},
    {"set_auto_check_updates", kMain, {req("enabled", Bool)}},
    {"check_for_updates", kTask},
    {"update_panel_state", kMain},
    {"open_update_panel", kMain},
    {"confirm_update_download", kMain},
    {"cancel_update_download", kMain},
    {"dismiss_update_panel", kMain},
    {"confirm_update_install", kMain},
};

// Documents, welcome tour and user guide. Handlers: src/docs/*_commands.cpp.
const Entry kDocuments[] = {
    {"mark_tour_seen", kMain},
    {"record_tour_state", kMain, {req("action", Text), req("page", Uint32)}},
    {"open_user_guide", kTask},
    {"open_doc", kTask, {req("request", DocRequest)}},
    {"doc_read", kMain},
    {"doc_back", kMain},
};

std::vector<CommandDef> build_table() {
  std::vector<CommandDef> table;
  auto add = [&table](Subsystem owner, std::span<const Entry> entries) {
    for (const Entry& entry : entries) table.push_back(make(owner, entry));
  };
  add(Subsystem::Capture, kCapture);
  add(Subsystem::Marks, kMarks);
  add(Subsystem::Pins, kPins);
  add(Subsystem::TextRecognition, kTextRecognition);
  add(Subsystem::LongCapture, kLongCapture);
  add(Subsystem::Recording, kRecording);
  add(Subsystem::RecordingEdit, kRecordingEdit);
  add(Subsystem::Settings, kSettings);
  add(Subsystem::Documents, kDocuments);
  return table;
}

const std::vector<CommandDef>& table() {
  static const std::vector<CommandDef> built = build_table();
  return built;
}

// Table positions grouped by name length, so a lookup compares only the few names of the same length.
using LengthIndex = std::array<std::vector<std::size_t>, kMaxCommandNameLength + 1>;

const LengthIndex& by_length() {
  static const LengthIndex index = [] {
    LengthIndex built;
    const auto& defs = table();
    for (std::size_t i = 0; i < defs.size(); ++i) built[defs[i].name.size()].push_back(i);
    return built;
  }();
  return index;
}

}  // namespace

std::span<const CommandDef> command_table() { return table(); }

std::optional<std::size_t> find_command(std::string_view name) {
  if (name.size() < kMinCommandNameLength || name.size() > kMaxCommandNameLength) return std::nullopt;
  const auto& defs = table();
  for (std::size_t i : by_length()[name.size()]) {
    if (defs[i].name == name) return i;
  }
  return std::nullopt;
}

const CommandDef* find_command_def(std::string_view name) {
  auto index = find_command(name);
  return index ? &table()[*index] : nullptr;
}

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
  return "its subsystem";
}

std::string not_available_error(const CommandDef& def) {
  std::string text(def.name);
  text.append(" is not available in this build: ").append(subsystem_name(def.owner)).append(" is not built yet.");
  return text;
}

std::string not_available_error(std::string_view command) {
  const CommandDef* def = find_command_def(command);
  if (!def) return std::string(command) + " is not available in this build.";
  return not_available_error(*def);
}

}  // namespace tovenix::core
