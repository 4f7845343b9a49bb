#pragma once
// Monitors, their scale, the pointer position, and grabbing screen pixels.

namespace tovenix::platform {

class Display {
 public:
  virtual ~Display() = default;
};

}  // namespace tovenix::platform
