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

  // A request to show the settings window, from any thread: a window that exists is shown again
  // unless it was hidden after the request; else a worker builds and shows it. Returns at once.
  virtual void open_settings_window() { core::note_missing_service("show_settings_window"); }
  // Starts the update checker on a thread of its own and returns.
  virtual void start_update_checker() { core::note_missing_service("run_update_checker"); }
  virtual std::optional<std::string> update_manifest_url() { return std::nullopt; }
  // The update service's host name as configured, written in the set-up step's "update" line also
  // when no manifest address is configured.
  virtual std::string update_host_name() { return {}; }
  // The update state at start-up: whether automatic checks are on, and whether an update source is
  // configured (the settings window shows "not configured" until one is).
  virtual void prepare_update_state(bool /*auto_checks_on*/, bool /*configured*/) {}

  // The interface language changed: the settings window, when open, is retitled.
  virtual void language_changed() {}
};

}  // namespace tovenix::settings
