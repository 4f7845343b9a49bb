#pragma once
// Reading the screen of an X server: through shared memory (MIT-SHM, the primary way, which copies
// a frame without sending it through the socket) and through plain GetImage requests (the last
// resort, which works on any connection). Both keep a DAMAGE watch, so a rectangle that nothing
// has drawn on since the last read is answered with "no new frame" without reading it.

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "platform/display.h"

namespace tovenix::platform::linux {

// Opens a source for `monitor` on a connection of its own.
std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_x11_source(const MonitorRecord& monitor,
                                                                          SourceKind kind);

// One GetImage read of the whole monitor, without a source.
Result<std::vector<std::uint8_t>> grab_with_get_image(const MonitorRecord& monitor);

}  // namespace tovenix::platform::linux
