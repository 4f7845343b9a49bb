#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real input backend: the modifier keys come from the X server of $DISPLAY, on a connection of
// the backend's own. Without a display the state is unknown (none) rather than "nothing held".
std::unique_ptr<Input> make_input(Platform& platform);

}  // namespace tovenix::platform::linux
