#pragma once
// What the core asks of the settings window and self-update. `App::settings` holds one; this base class
// is the absent subsystem, and the settings subsystem's install() puts its own in its place. The
// dispatcher's own update commands (`set_auto_check_updates`, `confirm_update_download`) call the
// view and update-panel entries; they answer "not available in this build" while `built()` is false.
// To add an entry: a virtual here whose body is the absent behaviour, an override in the subsystem.

#include <cstdint>
#include <optional>
#include <string>

#include "core/prefs.h"
#include "core/shortcut_set.h"
#include "core/unavailable.h"
#include "settings/update_state.h"


namespace tovenix::settings {

class SettingsService {
 public:
  virtual ~SettingsService() = default;
  virtual bool built() const { return false; }

  // Starts the settings window's worker on a thread of its own and returns: the worker takes the
  // requested generation from `SettingsState::settings_slot` until the slot is empty.
  virtual void start_settings_window_worker() { core::note_missing_service("show_settings_window"); }
  // Starts the update checker on a thread of its own and returns.
  virtual void start_update_checker() { core::note_missing_service("run_update_checker"); }
  virtual std::optional<std::string> update_manifest_url() { return std::nullopt; }
  // The update service's host name as configured, written in the set-up step's "update" line also
  // when no manifest address is configured.
  virtual std::string update_host_name() { return {}; }

  // The interface language changed: the windows whose titles follow it are retitled.
  virtual void language_changed() {}

  // The settings view as JSON, from the settings in force, the bindings and the update status. Called
  // with the prefs lock held: it must not take that lock itself.
  virtual std::string settings_view(const core::Prefs& prefs, const core::ShortcutSet& shortcuts,
                                    const UpdateStatus& status) {
    (void)prefs, (void)shortcuts, (void)status;
    return "null";
  }
  // The update panel as JSON, null when there is none.
  virtual std::string update_panel_json(const std::optional<UpdatePanel>& panel) {
    (void)panel;
    return "null";
  }
  // Stores the panel in the settings state and emits "update-panel" with it.
  virtual void set_update_panel(std::optional<UpdatePanel> panel) { (void)panel; }
  // The version a download would fetch: the panel's when it offers a download ({kind "download"}),
  // else the update status's when an update is available; none otherwise.
  virtual std::optional<std::string> offered_update_version(const std::optional<UpdatePanel>& panel,
                                                            const UpdateStatus& status) {
    (void)panel, (void)status;
    return std::nullopt;
  }
  virtual std::string pending_update_version(const PendingUpdate& pending) {
    (void)pending;
    return {};
  }
  // The panels a download start shows: {kind "downloading", version, percent 0} and {kind "failed", reason}.
  virtual UpdatePanel downloading_update_panel(std::string version) {
    (void)version;
    return {};
  }
  virtual UpdatePanel failed_update_panel(std::string reason) {
    (void)reason;
    return {};
  }
  // Starts the download as a task on the task runtime and returns its handle.
  virtual DownloadJob start_update_download(PendingUpdate pending, std::string version, std::string manifest_url,
                                            std::uint64_t generation) {
    (void)pending, (void)version, (void)manifest_url, (void)generation;
    return {};
  }
};

}  // namespace tovenix::settings
