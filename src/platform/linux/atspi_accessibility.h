#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The accessibility backend over AT-SPI 2: other programs' elements read through the accessibility
// bus of the session (connected on first use, and again after the bus has gone), and the access test
// through the process permissions. Always made; a reading fails while no bus can be reached.
std::unique_ptr<Accessibility> make_accessibility(Platform& platform);

}  // namespace tovenix::platform::linux
