#pragma once
// System-wide key combinations: registration and presses.

namespace tovenix::platform {

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;
};

}  // namespace tovenix::platform
