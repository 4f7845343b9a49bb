// The element chain under a point of a real GTK window, read over the accessibility bus (run under
// scripts/desktop, at each scale the desktop is started with): the walk goes down from the window to
// the button under the point, in logical desktop units, whatever pixels GTK reports its elements in.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/element_chain.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/gtk_session.h"
#include "platform/platform.h"

#include "platform/atspi_gtk_window.h"
#include "platform/x11_desktop.h"

namespace tovenix::capture {
namespace {

using namespace std::chrono_literals;

// Physical pixels per logical one on the test desktop.
double desktop_scale() {
  const char* text = std::getenv("TOVENIX_DESKTOP_SCALE");
  const double scale = text ? std::atof(text) : 1.0;
  return scale >= 1 ? scale : 1.0;
}

LogicalRect logical(const platform::ElementBounds& b, double scale) {
  return {b.left / scale, b.top / scale, (b.right - b.left) / scale, (b.bottom - b.top) / scale};
}

bool near(const LogicalRect& a, const LogicalRect& b) {
  return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
         std::abs(a.height - b.height) <= 1;
}

std::string describe(const std::vector<LogicalRect>& levels) {
  std::string text;
  for (const LogicalRect& r : levels) {
    text += " [" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
            std::to_string(r.height) + "]";
  }
  return text.empty() ? " none" : text;
}

TEST(ElementChainDesktop, WalksDownToTheButtonUnderThePoint) {
  if (!platform::testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  if (!platform::linux::ensure_gtk()) GTEST_SKIP() << "GTK cannot open the display";
  platform::linux::GlibMainLoop loop;
  platform::Platform platform;
  std::unique_ptr<platform::Accessibility> service = platform::linux::make_accessibility(platform);
  platform::testing::GtkButtonWindow window;
  ASSERT_TRUE(platform::testing::run_until(loop, [&] { return window.shown(); }));

  const double scale = desktop_scale();
  // GTK publishes the window's elements some time after it shows, and the window manager may move it
  // once more: the walk is asked again until it reaches the button where the window shows it now.
  std::vector<LogicalRect> levels;
  LogicalRect button;
  std::optional<ChainEnd> end;
  const auto give_up = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < give_up) {
    const platform::ElementBounds physical = window.button();
    button = logical(physical, scale);
    WalkRequest request;
    request.x = button.x + button.width / 2;
    request.y = button.y + button.height / 2;
    request.scale = scale;
    request.process_id = getpid();
    request.frame = window.frame();
    levels.clear();
    auto walk = std::async(std::launch::async, [&] {
      return walk_elements(*service, request, std::chrono::steady_clock::now() + 2s, [&](const LogicalRect& level) {
        levels.push_back(level);
        return true;
      });
    });
    ASSERT_TRUE(platform::testing::run_until(loop, [&] { return walk.wait_for(0s) == std::future_status::ready; }, 20s));
    end = walk.get();
    if (end == ChainEnd::Complete && levels.size() >= 2 && near(levels[1], button)) break;
    platform::testing::run_for(loop, 100ms);
  }
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, ChainEnd::Complete);
  ASSERT_GE(levels.size(), 2u) << "levels:" << describe(levels);
  // The window first, then the button (the box around it only arranges), each in logical desktop units.
  EXPECT_TRUE(near(levels[0], logical(window.frame(), scale))) << "levels:" << describe(levels);
  EXPECT_TRUE(near(levels[1], button)) << "button" << describe({button}) << ", levels:" << describe(levels);
}

}  // namespace
}  // namespace tovenix::capture
