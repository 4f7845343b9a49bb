#pragma once
// The end of pins' lives and their return: closing one pin or all of them after a confirmation, the
// single restore slot and the restore action, hiding and showing every pin, and the bookkeeping that
// every change of the pin list ends with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

// Closes the pin with its companions and keeps it in the restore slot. A label that is not a pin
// label closes nothing at all.
void close_pin(PinsContext& ctx, std::string_view label);

// The window manager asked to close a pin window: handled as `close_pin`, on a worker.
void request_pin_close(PinsContext& ctx, const std::string& label);

// The restore record of a pin taken out of the list (after "pins" is released), while its window is
// still open: a picture pin takes its picture back from the window, the only keeper of it. None for a
// picture pin whose window paints no picture (it could come back as nothing but a frame).
std::optional<ClosedPin> make_closed_pin(PinsContext& ctx, const PinRecord& pin);

// End step of every change of the pin list: clears the hidden flag when no pin is left, tells the
// close-all window the count, refreshes the tray.
void refresh_pin_count(PinsContext& ctx);

// Hides or shows every pin window (a tucked pin shows only its edge tab).
Status set_pins_visible(PinsContext& ctx, bool hidden);

// The close-all action (main thread): shows the confirmation window with the count.
void close_all_pins_on_main(PinsContext& ctx, std::uint64_t count);
std::uint64_t close_all_count(PinsContext& ctx);
void confirm_close_all(PinsContext& ctx);
void dismiss_close_all(PinsContext& ctx);

// The restore action: reopens the last closed pin.
void restore_last_pin(PinsContext& ctx);

// Raises `pin_ops_in_flight` for its lifetime: a capture waits for pin windows to settle.
class PinOpGuard {
 public:
  explicit PinOpGuard(core::App& app) : app_(app) { app_.data.pins.pin_ops_in_flight.add(); }
  ~PinOpGuard() { release(); }
  PinOpGuard(const PinOpGuard&) = delete;
  PinOpGuard& operator=(const PinOpGuard&) = delete;
  void release() {
    if (held_) app_.data.pins.pin_ops_in_flight.remove();
    held_ = false;
  }

 private:
  core::App& app_;
  bool held_ = true;
};

}  // namespace tovenix::pins
