#pragma once
// The user-interface elements of other programs' windows, as the desktop's accessibility service
// reports them.

namespace tovenix::platform {

class Accessibility {
 public:
  virtual ~Accessibility() = default;
};

}  // namespace tovenix::platform
