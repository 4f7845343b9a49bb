// The scroll target of automatic scrolling in a real GTK window, read and moved over the accessibility
// bus (run under scripts/desktop, at each scale the desktop is started with): the search finds the pane
// under the selection's centre by its scroll bar, not the wheel, and a step moves it by the share of the
// selection it is asked for, in the pixels GTK counts its bar in.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "longcap/scroll_target.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/gtk_session.h"
#include "support/test_env.h"

#include "platform/atspi_gtk_window.h"
#include "platform/x11_desktop.h"

namespace tovenix::longcap {
namespace {

using namespace std::chrono_literals;

double desktop_scale() {
  const char* text = std::getenv("TOVENIX_DESKTOP_SCALE");
  const double scale = text ? std::atof(text) : 1.0;
  return scale >= 1 ? scale : 1.0;
}

// The in-memory desktop with the real accessibility service: one monitor at the test desktop's scale,
// and the GTK window of this process listed as another program's window would be (the window list
// leaves out the program's own windows).
class ScrollTargetDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    if (!platform::linux::ensure_gtk()) GTEST_SKIP() << "GTK cannot open the display";
    app_.main_thread_id.set(std::this_thread::get_id());
    desktop_.platform.accessibility = platform::linux::make_accessibility(desktop_.platform);
    desktop_.accessibility = nullptr;
    window_ = std::make_unique<platform::testing::GtkButtonWindow>();
    ASSERT_TRUE(platform::testing::run_until(loop_, [&] { return window_->shown(); }));
    platform::MonitorRecord monitor;
    monitor.width = 1920;
    monitor.height = 1080;
    monitor.dpi = static_cast<std::uint32_t>(96 * scale_);
    desktop_.display->add_monitor(monitor, {}, true);
  }

  template <class F>
  auto off_main(F work) -> decltype(work()) {
    auto result = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(platform::testing::run_until(loop_, [&] { return result.wait_for(0s) == std::future_status::ready; }, 20s));
    return result.get();
  }

  const double scale_ = desktop_scale();
  platform::linux::GlibMainLoop loop_;
  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_{temp_.path()};
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
  std::unique_ptr<platform::testing::GtkButtonWindow> window_;
};

TEST_F(ScrollTargetDesktop, ThePaneUnderTheSelectionIsScrolledThroughItsBar) {
  // GTK publishes the window's elements some time after it shows, and the window manager may move it
  // once more: the lock is tried again until it takes the pane where the window shows it now.
  std::expected<ScrollLock, std::string> lock = std::unexpected(std::string("not tried"));
  const auto give_up = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < give_up) {
    const platform::ElementBounds frame = window_->frame(), pane = window_->pane();
    desktop_.windows->set_windows({{.handle = 5, .process_id = static_cast<std::uint32_t>(getpid()), .left = frame.left,
                                    .top = frame.top, .right = frame.right, .bottom = frame.bottom}});
    const std::pair<double, double> centre{(pane.left + pane.right) / 2.0 / scale_, (pane.top + pane.bottom) / 2.0 / scale_};
    lock = off_main([&] { return lock_scroll_target(app_, centre, nullptr); });
    if (lock && lock->mover->way() == "element") break;
    platform::testing::run_for(loop_, 100ms);
  }
  ASSERT_TRUE(lock.has_value()) << lock.error();
  ASSERT_EQ(lock->mover->way(), "element");
  EXPECT_EQ(lock->pid, static_cast<std::uint32_t>(getpid()));

  // A selection 40 logical pixels tall is 40 of GTK's pixels at any scale GTK shares with the desktop;
  // half a step of it moves the pane by about 20 (less the share of the range the bar itself takes),
  // not by nearly twice that, which physical pixels taken for GTK's give at a scale of 2.
  auto step = off_main([&] { return lock->mover->step(true, 0.5, 40); });
  ASSERT_TRUE(step.has_value()) << step.error();
  EXPECT_TRUE(step->moved);
  ASSERT_TRUE(platform::testing::run_until(loop_, [&] { return window_->pane_scroll() > 0; }, 5s));
  EXPECT_GE(window_->pane_scroll(), 14);
  EXPECT_LE(window_->pane_scroll(), 20);
}

}  // namespace
}  // namespace tovenix::longcap
