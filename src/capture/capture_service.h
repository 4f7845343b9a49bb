#pragma once
// What the core and the other subsystems ask of screen capture. `App::capture` holds one; this base
// class is the absent subsystem (every entry writes its "unavailable" line or answers nothing), and
// the capture subsystem's install() replaces it with the working one (capture/capture_subsystem.h).
// To add an entry: a virtual here whose body is the absent behaviour, an override in the subsystem.

#include <optional>
#include <string>

#include "capture/capture_state.h"
#include "core/unavailable.h"

namespace tovenix::capture {

// How show_capture_window treats the window.
enum class OverlayMode {
  PlaceHidden = 0,  // parked (see park_capture_window)
  OffScreen = 1,    // shown at (-16000, -16000), or where the window manager keeps it, painting nothing
  Reveal = 2,       // over the target, shown and focused
};

class CaptureService {
 public:
  virtual ~CaptureService() = default;

  // False for the absent subsystem: callers that must not start work the subsystem would finish
  // (a command that changes state first) ask this before anything else.
  virtual bool built() const { return false; }

  virtual void trigger_capture() { core::note_missing_service("trigger_capture"); }
  virtual void show_hint(std::string message) { core::note_missing_service("show_hint", message); }
  virtual void show_notice(Notice notice) { core::note_missing_service("show_notice", notice.message); }
  // The logical rectangle and scale of the monitor under the pointer; none when it cannot be told.
  virtual std::optional<OverlayTarget> cursor_monitor_geometry() { return std::nullopt; }
  // PlaceHidden creates or places the overlay hidden; Reveal shows it over the target (and the span).
  virtual void show_capture_window(std::optional<OverlayTarget> target, OverlayMode mode) {
    (void)target;
    (void)mode;
    core::note_missing_service("show_capture_window");
  }
  // Closes the open capture, keeping nothing; the notices call it before they show.
  virtual void close_capture_for_notice() {}
};

}  // namespace tovenix::capture
