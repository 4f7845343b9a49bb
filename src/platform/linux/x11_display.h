#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real backend; `platform` holds the services built before it (main loop, folders). Monitors,
// DPI and the pointer come from the X server of $DISPLAY; without one there are no monitors and
// every grab fails with its step texts.
std::unique_ptr<Display> make_display(Platform& platform);

}  // namespace tovenix::platform::linux
