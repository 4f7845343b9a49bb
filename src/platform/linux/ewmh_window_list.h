#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real window list backend; none when it cannot be made.
std::unique_ptr<WindowList> make_window_list(Platform& platform);

}  // namespace tovenix::platform::linux
