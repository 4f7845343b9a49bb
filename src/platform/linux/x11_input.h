#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real input backend; none when it cannot be made.
std::unique_ptr<Input> make_input(Platform& platform);

}  // namespace tovenix::platform::linux
