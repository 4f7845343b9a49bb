/*
 * Turns the preferences, the live shortcut set and the update status into the JSON text the
 * settings page shows, and reports what a restore left changed. make_settings_view gathers the
 * values into one record, and settings_state_json writes that record out; update_status_json sends
 * the same status object on its own, so both messages share one form. After a restore,
 * list_unreset_items yields item numbers, and describe_unreset_items joins their labels into one
 * sentence. The functions keep no state between calls.
 */
#include "settings/settings_view.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace tovenix::settings {
namespace {

using Json = nlohmann::ordered_json;

struct Choice {
  std::string_view id;
  std::string_view label;
};

// The page gets the current value through core::to_text beside this list, so an id here has to be
// spelled the way to_text spells it for the page to match the two.
constexpr std::array<Choice, 3> kCopyAsChoices = {{{"png", "PNG"}, {"jpeg", "JPEG"}, {"webp", "WebP"}}};
constexpr std::array<Choice, 3> kTextLayoutChoices = {
    {{"auto", "Auto"}, {"removeLineBreaks", "Remove Line Breaks"}, {"preserveLines", "Preserve Lines"}}};
constexpr std::array<Choice, 2> kPunctuationChoices = {{{"halfWidth", "Half-width"}, {"fullWidth", "Full-width"}}};

// Indexed by slot, so the order must follow core::kShortcutActionIds. A slot added without a label
// here still compiles and shows an empty one.
constexpr std::array<std::string_view, core::kShortcutSlots> kShortcutLabels = {
    "Capture", "Pin from Clipboard", "Restore Last Pin", "Close All Pins", "Show or Hide All Pins", "Open Settings"};

template <std::size_t N>
Json choices_json(const std::array<Choice, N>& choices) {
  Json list = Json::array();
  // The JSON library reads a braced list of pairs that start with a string as an object, so the
  // first copy format becomes {"id":"png","label":"PNG"}.
  for (const Choice& c : choices) list.push_back({{"id", c.id}, {"label", c.label}});
  return list;
}

Json update_status_object(const UpdateStatus& status) {
  // For these two kinds the text is a version number; a Failed status gives
  // {"kind":"failed","version":null}.
  const bool carries_version =
      status.kind == UpdateStatusKind::UpToDate || status.kind == UpdateStatusKind::Available;
  Json json;
  json["kind"] = update_status_kind_name(status.kind);
  // A failure's text stays in the log: the page gets only the kind.
  json["version"] = carries_version ? Json(status.text) : Json(nullptr);
  return json;
}

}  // namespace

std::string update_status_json(const UpdateStatus& status) {
  return update_status_object(status).dump(-1, ' ', false, Json::error_handler_t::replace);
}

SettingsView make_settings_view(std::string version, const core::Prefs& prefs, const core::ShortcutSet& live,
                                  const UpdateStatus& status, bool launch_at_login) {
  // The values fill SettingsView by position, so this order must follow the field order of the
  // struct. The shortcuts come from the live set and not from prefs, whose stored bindings can
  // differ from it.
  return {std::move(version), launch_at_login,   prefs.copy_as,       prefs.text_layout, prefs.punctuation,
          live,               prefs.auto_check_updates, status};
}

std::string_view update_status_kind_name(UpdateStatusKind kind) {
  switch (kind) {
    case UpdateStatusKind::UpToDate: return "upToDate";
    case UpdateStatusKind::Available: return "available";
    case UpdateStatusKind::Offline: return "offline";
    case UpdateStatusKind::Failed: return "failed";
    case UpdateStatusKind::NotConfigured: return "notConfigured";
    case UpdateStatusKind::Idle: return "idle";
    case UpdateStatusKind::Checking: return "checking";
  }
  // Reached by a value outside the enum. The switch has no default, so a compiler can warn when a
  // new kind lacks a name.
  return "idle";
}

std::string_view shortcut_label(std::size_t slot) { return slot < kShortcutLabels.size() ? kShortcutLabels[slot] : ""; }

std::string settings_state_json(const SettingsView& state) {
  Json json;
  // The ordered JSON type keeps members as they are first assigned, so moving a line here changes
  // the text the page receives.
  json["version"] = state.version;
  json["launchAtLogin"] = state.launch_at_login;
  json["copyAs"] = core::to_text(state.copy_as);
  json["copyAsChoices"] = choices_json(kCopyAsChoices);
  json["textLayout"] = core::to_text(state.text_layout);
  json["textLayoutChoices"] = choices_json(kTextLayoutChoices);
  json["punctuation"] = core::to_text(state.punctuation);
  json["punctuationChoices"] = choices_json(kPunctuationChoices);
  Json rows = Json::array();
  for (std::size_t slot = 0; slot < core::kShortcutSlots; ++slot) {
    // An unbound slot still gets its row, with null keys, so the page sees every slot at its own
    // index.
    const auto& keys = state.shortcuts.bindings[slot];
    rows.push_back({{"id", core::kShortcutActionIds[slot]},
                    {"label", kShortcutLabels[slot]},
                    {"keys", keys ? Json(*keys) : Json(nullptr)}});
  }
  json["shortcuts"] = std::move(rows);
  json["autoCheckUpdates"] = state.auto_check_updates;
  json["updateConfigured"] = state.update_status.kind != UpdateStatusKind::NotConfigured;
  json["updateStatus"] = update_status_object(state.update_status);
  // Texts that are not UTF-8 (a binding read from a damaged file) are replaced rather than refused.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<RestoreScope> parse_restore_scope(std::string_view text) {
  if (text == "system") return RestoreScope::System;
  if (text == "shortcuts") return RestoreScope::Shortcuts;
  if (text == "all") return RestoreScope::All;
  return std::nullopt;
}

// Compares the stored preferences with freshly built defaults. The system items come before the
// bindings: with scope All, launch at login still on and slot 0 changed, the result is {6, 0}.
std::vector<int> list_unreset_items(RestoreScope scope, const core::Prefs& stored, bool launch_at_login) {
  const core::Prefs defaults;
  const core::ShortcutSet default_keys = core::make_default_shortcuts();
  std::vector<int> left;
  auto system = [&] {
    if (launch_at_login) left.push_back(6);
    if (stored.copy_as != defaults.copy_as) left.push_back(7);
    if (stored.text_layout != defaults.text_layout) left.push_back(8);
    if (stored.punctuation != defaults.punctuation) left.push_back(9);
    if (stored.auto_check_updates != defaults.auto_check_updates) left.push_back(10);
  };
  auto bindings = [&] {
    for (std::size_t slot = 0; slot < core::kShortcutSlots; ++slot) {
      if (stored.shortcuts.bindings[slot] != default_keys.bindings[slot]) left.push_back(static_cast<int>(slot));
    }
  };
  if (scope != RestoreScope::Shortcuts) system();
  if (scope != RestoreScope::System) bindings();
  return left;
}

std::string unreset_item_label(int item) {
  switch (item) {
    case 6: return "Launch at login";
    case 7: return "Screenshot copy format";
    case 8: return "Text layout";
    case 9: return "Punctuation";
    case 10: return "Automatically Check for Updates";
    // Numbers below 6 are slots, so 0 gives "Capture shortcut". The system numbers start right
    // after them, and a seventh slot would collide with item 6.
    default: return std::string(shortcut_label(static_cast<std::size_t>(item))) + " shortcut";
  }
}

// The list {7, 0} gives "Some items did not reset: Screenshot copy format, Capture shortcut."
std::optional<std::string> describe_unreset_items(const std::vector<int>& items) {
  if (items.empty()) return std::nullopt;
  std::string text = "Some items did not reset: ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += unreset_item_label(items[i]);
  }
  return text + ".";
}

}  // namespace tovenix::settings
