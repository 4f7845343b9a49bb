/*
 * Keeps the shared pin records and companion holds up to date by label, taking the lock afresh in
 * each call, so an answer such as `pin_exists` may be outdated once it returns.
 */
#include "pins/pins_context.h"

#include <algorithm>
#include <chrono>

#include "pins/edge_watcher.h"

namespace tovenix::pins {

namespace {
constexpr std::chrono::milliseconds kCompanionHold{400};
}

SteadyTime PinsContext::now() const {
  return app.platform.main_loop ? app.platform.main_loop->now() : std::chrono::steady_clock::now();
}

void remove_pin_record(PinsContext& ctx, std::string_view label) {
  auto pins = ctx.app.data.pins.pins.lock();
  std::erase_if(*pins, [&](const PinRecord& pin) { return pin.label == label; });
}

bool pin_exists(PinsContext& ctx, std::string_view label) {
  auto pins = ctx.app.data.pins.pins.lock();
  return std::ranges::any_of(*pins, [&](const PinRecord& pin) { return pin.label == label; });
}

void store_pin_frame(PinsContext& ctx, std::string_view label, const PinFrame& frame) {
  (void)with_pin(ctx, label, [&](PinRecord& pin) { pin.frame = frame; });
  // `with_pin` has released the pins' lock by now; the watcher is woken even for an unknown label.
  wake_edge_watcher(ctx);
}

void stamp_companion_hold(PinsContext& ctx, std::string_view label) {
  // A later stamp replaces the earlier deadline: stamps at 1000 and 1200 ms leave 1600, not 1400.
  const SteadyTime deadline = ctx.now() + kCompanionHold;
  auto table = ctx.runtime.companion.lock();
  (*table)[std::string(label)].hold_deadline = deadline;
}

}  // namespace tovenix::pins
