#pragma once
// Plain data the pins subsystem keeps in the managed state.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/lock.h"

namespace tovenix::pins {

// One open pin. Its content and geometry arrive with the pins subsystem.
struct PinRecord {
  std::string label;
};

// What the restore-pin action reopens.
struct ClosedPin {};

// The pins subsystem's part of the managed state.
struct PinsState {
  Locked<std::vector<PinRecord>> pins{"pins", {}};
  // Pin-window operations under way; a capture waits for them (at most 2 s) before it grabs, so a pin
  // being placed does not end up in the picture.
  std::atomic<std::uint32_t> pin_ops_in_flight{0};
  std::atomic<std::uint64_t> next_pin_id{1};
  Locked<std::optional<ClosedPin>> restore{"restore", std::nullopt};
  std::atomic<std::uint64_t> close_all_pending{0};
  std::atomic<bool> pins_hidden{false};
  std::atomic<bool> through_key_held{false};
  std::atomic<bool> through_key_registered{false};
};

}  // namespace tovenix::pins
