#pragma once
// What the core asks of the settings window and self-update. `App::settings` holds one; this base class
// is the absent subsystem, and the settings subsystem's install() puts its own in its place. To add an
// entry: a virtual here whose body is the absent behaviour, an override in the subsystem.

#include <cstdint>
#include <optional>
#include <string>

#include "core/unavailable.h"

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

  // The interface language changed: the settings window, when open, is retitled.
  virtual void language_changed() {}
};

}  // namespace tovenix::settings
