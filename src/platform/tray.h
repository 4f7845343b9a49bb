#pragma once
// The notification-area icon and its menu.

namespace tovenix::platform {

class Tray {
 public:
  virtual ~Tray() = default;
};

}  // namespace tovenix::platform
