#pragma once
// Plain data the pins subsystem keeps in the managed state.

#include <cstdint>
#include <string>

namespace tovenix::pins {

// One open pin. Its content and geometry arrive with the pins subsystem.
struct PinRecord {
  std::string label;
};

// What the restore-pin action reopens.
struct ClosedPin {};

}  // namespace tovenix::pins
