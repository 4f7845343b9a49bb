#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real save dialog backend; none when it cannot be made.
std::unique_ptr<SaveDialog> make_save_dialog(Platform& platform);

}  // namespace tovenix::platform::linux
