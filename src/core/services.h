#pragma once
// What the application core calls in subsystems built above it (capture, pins, settings and update,
// documents). Those subsystems depend on the core, so the core reaches them through these entries,
// which each subsystem fills in when the application is assembled. An empty entry means the subsystem
// is not part of this build; callers then log that the action is unavailable and carry on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "capture/capture_state.h"
#include "core/prefs.h"
#include "core/shortcut_set.h"
#include "pins/pin_state.h"
#include "settings/update_state.h"

namespace tovenix::core {

class App;

struct SubsystemServices {
  // Screen capture and capture session.
  std::function<void(App&)> trigger_capture;
  std::function<void(App&, std::string message)> show_hint;
  std::function<void(App&, capture::Notice notice)> show_notice;
  std::function<std::optional<capture::OverlayTarget>(App&)> get_cursor_monitor_geometry;
  // mode 0 creates or places the overlay hidden; mode 2 shows it over the target (and span).
  std::function<void(App&, std::optional<capture::OverlayTarget> target, int mode)> show_capture_window;

  // Pins.
  std::function<void(App&)> pin_from_clipboard;
  std::function<void(App&)> restore_last_pin;
  std::function<void(App&, std::size_t count)> close_all_pins_on_main;
  std::function<Status(App&, bool hide)> set_pins_visible;
  std::function<void(App&, bool pressed)> handle_click_through_shortcut;
  // Whether a pin lets clicks through (its clickThrough flag). Called under the "pins" lock.
  std::function<bool(const pins::PinRecord&)> pin_is_click_through;
  // The PNG file of a picture pin, none for a text pin. Called under the "pins" lock; the view is read
  // (and copied) before the lock is released.
  std::function<std::optional<std::string_view>(const pins::PinRecord&)> picture_pin_png;

  // Long capture. Main-thread jobs of the scroll-hole pass-through (core/commands/long_scroll.h):
  // `apply` samples the pointer and lets clicks through the "capture" window while the pointer is
  // inside the hole and outside the chrome, recording what it applied in the state; `clear` makes the
  // state absent under the "long scroll" lock, makes the window catch clicks again and restores its
  // tool-window style.
  std::function<void(App&)> apply_long_scroll_pass_on_main;
  std::function<void(App&)> clear_long_scroll_pass_on_main;
  // Ends the stitching and hands out the stitched picture, when something was stitched: copy, save,
  // pin and text recognition take it in place of the selection.
  std::function<std::optional<capture::CapturedImage>(App&)> take_long_picture;
  // Stops and discards the stitching (the capture ends or is reset).
  std::function<void(App&)> reset_long_stitch;
  // Whether a long-capture thread still runs (the capture's wait until idle).
  std::function<bool(App&)> long_capture_busy;

  // Recording. Opens the desktop's microphone settings; the outcome is not looked at.
  std::function<void(App&)> open_microphone_settings;

  // Settings window and self-update.
  std::function<void(App&)> show_settings_window;
  std::function<std::optional<std::string>()> build_update_manifest_url;
  std::function<void(App&)> run_update_checker;
  // The update service's host name as configured, written in the set-up step's "update" line also
  // when no manifest address is configured.
  std::function<std::string()> update_host_name;
  // The settings view as JSON, from the settings in force, the bindings and the update status. Called
  // with the prefs lock held: it must not take that lock itself.
  std::function<std::string(App&, const Prefs&, const ShortcutSet&, const settings::UpdateStatus&)>
      build_settings_view;
  // The update panel as JSON, null when there is none.
  std::function<std::string(const std::optional<settings::UpdatePanel>&)> respond_update_panel;
  // Stores the panel in `update_panel` and emits "update-panel" with it.
  std::function<void(App&, std::optional<settings::UpdatePanel>)> set_update_panel;
  // The version a download would fetch: the panel's when it offers a download ({kind "download"}),
  // else the update status's when an update is available; none otherwise.
  std::function<std::optional<std::string>(const std::optional<settings::UpdatePanel>&,
                                           const settings::UpdateStatus&)>
      offered_update_version;
  std::function<std::string(const settings::PendingUpdate&)> pending_update_version;
  // The panels a download start shows: {kind "downloading", version, percent 0} and {kind "failed", reason}.
  std::function<settings::UpdatePanel(std::string version)> downloading_update_panel;
  std::function<settings::UpdatePanel(std::string reason)> failed_update_panel;
  // Starts `run_update_download` as a task on the task runtime and returns its handle.
  std::function<settings::DownloadJob(App&, settings::PendingUpdate pending, std::string version,
                                      std::string manifest_url, std::uint64_t generation)>
      start_update_download;

  // Documents, welcome tour and user guide.
  std::function<void(App&)> show_tour_window_on_main;
  std::function<void(App&, std::optional<std::string> source_label)> show_user_guide_window_on_main;
};

}  // namespace tovenix::core
