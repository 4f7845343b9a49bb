#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/input.h"

namespace tovenix::platform::linux {

// Watches the desktop's raw input through XInput 2 on an X connection of its own, read on a thread of
// its own beside a wake-up descriptor, so that ending the watch never waits for the next input.
Result<std::unique_ptr<InputWatch>> watch_x11_input(std::function<void(RawInput)> seen, std::chrono::milliseconds wait);

}  // namespace tovenix::platform::linux
