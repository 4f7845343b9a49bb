#pragma once
// What the application core calls in subsystems built above it (capture, pins, settings and update,
// documents). Those subsystems depend on the core, so the core reaches them through these entries,
// which each subsystem fills in when the application is assembled. An empty entry means the subsystem
// is not part of this build; callers then log that the action is unavailable and carry on.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "capture/capture_state.h"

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

  // Settings window and self-update.
  std::function<void(App&)> show_settings_window;
  std::function<std::optional<std::string>()> build_update_manifest_url;
  std::function<void(App&)> run_update_checker;

  // Documents, welcome tour and user guide.
  std::function<void(App&)> show_tour_window_on_main;
  std::function<void(App&, std::optional<std::string> source_label)> show_user_guide_window_on_main;
};

}  // namespace tovenix::core
