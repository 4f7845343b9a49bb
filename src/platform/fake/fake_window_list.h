#pragma once
// A window list the test sets, topmost first.

#include <mutex>
#include <vector>

#include "platform/window_list.h"

namespace tovenix::platform::fake {

class FakeWindowList final : public WindowList {
 public:
  void set_windows(std::vector<DesktopWindow> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
  }
  std::vector<DesktopWindow> list_windows() override {
    std::lock_guard lock(mutex_);
    return windows_;
  }

 private:
  std::mutex mutex_;
  std::vector<DesktopWindow> windows_;
};

}  // namespace tovenix::platform::fake
