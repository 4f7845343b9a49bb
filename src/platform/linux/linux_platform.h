#pragma once
// The real services of a Linux desktop session.

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// Call first in main, before any other thread starts: it sets the environment the web processes inherit.
std::unique_ptr<Platform> make_linux_platform();

}  // namespace tovenix::platform::linux
