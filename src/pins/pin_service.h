#pragma once
// What the core and the other subsystems ask of the pins. `App::pins` holds one; this base class is the
// absent subsystem (each entry writes its "unavailable" line, or answers as if no pin had the trait),
// and the pins subsystem's install() puts its own in its place. To add an entry: a virtual here whose
// body is the absent behaviour, an override in the subsystem.

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "core/unavailable.h"
#include "pins/pin_state.h"

namespace tovenix::pins {

class PinService {
 public:
  virtual ~PinService() = default;

  // False for the absent subsystem; callers check it before they change any state for the entry.
  virtual bool built() const { return false; }

  // Each starts its work on a thread of its own and returns, so the shortcut that asked is not held.
  virtual void start_pin_from_clipboard() { core::note_missing_service("pin_from_clipboard"); }
  virtual void start_restore_last_pin() { core::note_missing_service("restore_last_pin"); }
  // What the tray and the shortcuts show of the pins; the absent subsystem has none.
  virtual std::size_t open_pin_count() const { return 0; }
  virtual bool pins_hidden() const { return false; }
  virtual bool has_restorable_pin() const { return false; }
  // Whether some open pin lets clicks through: the click-through exit key is wanted while one does.
  virtual bool any_click_through() const { return false; }

  // Asks whether to close the `count` open pins, and keeps the count asked about for the answer; runs on
  // the main thread.
  virtual void close_all_pins_on_main(std::size_t count) {
    (void)count;
    core::note_missing_service("close_all_pins_on_main");
  }
  virtual Status set_pins_visible(bool hide) {
    (void)hide;
    core::note_missing_service("set_pins_visible");
    return {};
  }
  virtual void handle_click_through_shortcut(bool pressed) {
    (void)pressed;
    core::note_missing_service("handle_click_through_shortcut");
  }
  // Returns once no pin window is being made, changed or closed, or after 2 s: a capture waits so that
  // no half-drawn pin is in the screen it reads. Not on the main thread, which those changes need.
  virtual void wait_until_settled() {}
};

}  // namespace tovenix::pins
