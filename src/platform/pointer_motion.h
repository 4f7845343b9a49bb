#pragma once
// The pointer's movements as they happen, for code that would otherwise ask again and again where the
// pointer is. While the pointer rests, a watch costs nothing: the system is not asked anything and no
// thread of ours wakes.

#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/display.h"

namespace tovenix::platform {

// A running watch of the pointer. Destroying it ends the watch: once the destructor has returned, its
// callback is never called again. It may outlive the service that made it.
class PointerWatch {
 public:
  virtual ~PointerWatch() = default;
};

class PointerMotion {
 public:
  virtual ~PointerMotion() = default;

  // Starts telling `moved` where the pointer is, in physical desktop pixels: once as soon as the watch
  // runs (so that a movement made while it started is not missed), then each time the pointer has
  // moved, whichever window it is over and whoever holds a grab. Movements that come close together
  // are told once, at the place the pointer reached. Only the pointing devices' movements count: a
  // pointer that a program puts somewhere (a warp) is told with the next movement of a device. `moved` runs on a thread of the service's own; it
  // must return quickly and must not end its own watch. Fails when the system cannot report the
  // pointer's movements. Any thread.
  virtual Result<std::unique_ptr<PointerWatch>> watch_pointer(std::function<void(ScreenPoint)> moved) = 0;
};

}  // namespace tovenix::platform
