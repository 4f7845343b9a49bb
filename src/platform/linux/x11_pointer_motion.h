#pragma once

#include <memory>

#include "platform/pointer_motion.h"

namespace tovenix::platform::linux {

// The pointer's movements from XInput 2 raw motion on the root window, read on an X connection and a
// thread of the service's own, which it opens with the first watch and keeps. While no watch runs the
// server is asked to send nothing, so the thread sleeps; while one runs, each batch of movements costs
// one pointer query, at most one every few milliseconds.
std::unique_ptr<PointerMotion> make_pointer_motion();

}  // namespace tovenix::platform::linux
