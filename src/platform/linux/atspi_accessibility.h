#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real accessibility backend; none when it cannot be made.
std::unique_ptr<Accessibility> make_accessibility(Platform& platform);

}  // namespace tovenix::platform::linux
