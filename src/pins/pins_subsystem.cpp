#include "pins/pins_subsystem.h"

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

void PinsSubsystem::close_all_pins_on_main(std::size_t count) { pins::close_all_pins_on_main(ctx_, count); }

Status PinsSubsystem::set_pins_visible(bool hide) { return pins::set_pins_visible(ctx_, hide); }

void PinsSubsystem::handle_click_through_shortcut(bool pressed) { pins::handle_click_through_shortcut(ctx_, pressed); }

void PinsSubsystem::wait_until_settled() {
  constexpr std::chrono::milliseconds kLimit{2000}, kPoll{10};
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (ctx_.app.data.pins.pin_ops_in_flight.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace tovenix::pins
