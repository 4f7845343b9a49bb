#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The window list of the X display of $DISPLAY, as an EWMH window manager keeps it, read on a
// connection of its own. Lists nothing while no display can be reached (tried again on each listing).
std::unique_ptr<WindowList> make_window_list(Platform& platform);

}  // namespace tovenix::platform::linux
