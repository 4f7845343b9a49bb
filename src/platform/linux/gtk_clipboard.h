#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real backend; `platform` holds the services built before it (main loop, folders).
std::unique_ptr<Clipboard> make_clipboard(Platform& platform);

}  // namespace tovenix::platform::linux
