#pragma once
// The recording's screen stream on X11: frames put together from the other programs' windows, read
// beneath this program's own windows through the Composite extension.

#include <memory>

#include "platform/screen_stream.h"

namespace tovenix::platform {
struct Platform;
}

namespace tovenix::platform::linux {

std::unique_ptr<ScreenStreams> make_screen_streams(Platform& platform);

}  // namespace tovenix::platform::linux
