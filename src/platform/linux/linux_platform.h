#pragma once
// The real services of a Linux desktop session.

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

std::unique_ptr<Platform> make_linux_platform();

}  // namespace tovenix::platform::linux
