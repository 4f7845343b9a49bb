#pragma once
// The settings window's state record and its JSON form, the choice lists it offers, and the list of
// items that did not go back to their defaults after a restore.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/prefs.h"
#include "core/shortcut_set.h"
#include "settings/update_state.h"

namespace tovenix::settings {

// What the settings window shows: built from the settings in force, the live bindings, the update
// status and whether the login entry starts this program.
struct SettingsView {
  std::string version;
  bool launch_at_login = false;
  core::CopyAs copy_as = core::CopyAs::Png;
  core::TextLayout text_layout = core::TextLayout::Auto;
  core::Punctuation punctuation = core::Punctuation::HalfWidth;
  core::ShortcutSet shortcuts;
  bool auto_check_updates = false;
  UpdateStatus update_status;
};

SettingsView make_settings_view(std::string version, const core::Prefs& prefs, const core::ShortcutSet& live,
                                  const UpdateStatus& status, bool launch_at_login);

// The settings state JSON, members in the order the page reads them.
std::string settings_state_json(const SettingsView& state);

// {"kind": ..., "version": text or null}, as the settings state carries it and "update-status" sends it.
std::string update_status_json(const UpdateStatus& status);

// "upToDate", "available", ... as the page names the kinds.
std::string_view update_status_kind_name(UpdateStatusKind kind);

// The English label of a shortcut slot ("Capture", "Pin from Clipboard", ...).
std::string_view shortcut_label(std::size_t slot);

// Which part of the settings a restore puts back.
enum class RestoreScope { System, Shortcuts, All };
std::optional<RestoreScope> parse_restore_scope(std::string_view text);

// Items compared with their defaults after a restore: 0 to 5 the bindings, 6 the login entry,
// 7 to 10 copy format, text layout, punctuation and automatic update checks.
std::vector<int> list_unreset_items(RestoreScope scope, const core::Prefs& stored, bool launch_at_login);
std::string unreset_item_label(int item);
// "Some items did not reset: A, B." or none for an empty list.
std::optional<std::string> describe_unreset_items(const std::vector<int>& items);

}  // namespace tovenix::settings
