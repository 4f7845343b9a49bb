#include "pins/pins_subsystem.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/thread.h"
#include "pins/click_through.h"
#include "pins/pin_creation.h"
#include "pins/pin_lifecycle.h"

namespace tovenix::pins {

void PinsSubsystem::start_pin_from_clipboard() { pin_from_clipboard(ctx_); }

// The restore waits for the main thread more than once, so it never runs on the shortcut's thread.
void PinsSubsystem::start_restore_last_pin() {
  spawn_detached([this] { restore_last_pin(ctx_); });
}

std::size_t PinsSubsystem::open_pin_count() const { return ctx_.app.data.pins.pins.lock()->size(); }

bool PinsSubsystem::pins_hidden() const { return ctx_.app.data.pins.pins_hidden.load(); }

bool PinsSubsystem::has_restorable_pin() const { return ctx_.app.data.pins.restore.lock()->has_value(); }

bool PinsSubsystem::any_click_through() const {
  auto pins = ctx_.app.data.pins.pins.lock();
  return std::ranges::any_of(*pins, [](const PinRecord& pin) { return pin.clickThrough; });
}

// The count asked about is kept before the question shows: the confirmation closes the pins only while
// that many are open.
void PinsSubsystem::close_all_pins_on_main(std::size_t count) {
  ctx_.app.data.pins.close_all_pending.store(count);
  pins::close_all_pins_on_main(ctx_, count);
}

Status PinsSubsystem::set_pins_visible(bool hide) { return pins::set_pins_visible(ctx_, hide); }

void PinsSubsystem::handle_click_through_shortcut(bool pressed) { pins::handle_click_through_shortcut(ctx_, pressed); }

void PinsSubsystem::wait_until_settled() {
  constexpr std::chrono::milliseconds kLimit{2000};
  (void)ctx_.app.data.pins.pin_ops_in_flight.wait_none_until(std::chrono::steady_clock::now() + kLimit);
}

}  // namespace tovenix::pins
