#pragma once
// A window list the test sets, topmost first, and the stacking of any windows (ours among them).

#include <algorithm>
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

  // The window manager's stacking, topmost first; none set stacks nothing (the order cannot be read).
  void set_stacking(std::vector<std::uint64_t> topmost_first) {
    std::lock_guard lock(mutex_);
    stacking_ = std::move(topmost_first);
  }
  std::vector<std::uint64_t> stacking_order(const std::vector<std::uint64_t>& windows) override {
    std::lock_guard lock(mutex_);
    std::vector<std::uint64_t> order;
    for (std::uint64_t window : stacking_) {
      if (std::ranges::find(windows, window) != windows.end()) order.push_back(window);
    }
    return order;
  }

 private:
  std::mutex mutex_;
  std::vector<DesktopWindow> windows_;
  std::vector<std::uint64_t> stacking_;
};

}  // namespace tovenix::platform::fake
