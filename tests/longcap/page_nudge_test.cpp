// Page nudges on the in-memory desktop: the key table, the point under the hole, the wheel turned over
// the window there, the errors, and the overlay's pass-through afterwards.

#include <gtest/gtest.h>

#include <thread>

#include "longcap/longcap_state.h"
#include "longcap/page_nudge.h"
#include "longcap/scroll_pass.h"
#include "platform/fake/fake_platform.h"
#include "support/test_env.h"

namespace tovenix::longcap {
namespace {

class PageNudge : public ::testing::Test {
 protected:
  PageNudge() : desktop_(temp_.path()) {
    app_.main_thread_id.set(std::this_thread::get_id());
    platform::MonitorRecord monitor;
    monitor.width = 1000;
    monitor.height = 800;
    monitor.dpi = 144;  // scale 1.5
    desktop_.display->add_monitor(monitor, {}, true);
    desktop_.display->set_pointer(platform::ScreenPoint{5, 5});
    EXPECT_TRUE(desktop_.shell->start({}));
    EXPECT_TRUE(desktop_.shell->create_window({.label = "capture", .width = 1000, .height = 800}));
    desktop_.windows->set_windows({{.handle = 7, .process_id = 70, .left = 0, .top = 0, .right = 900, .bottom = 700}});
    app_.data.longcap.scroll.pass.set(LongScrollPass{{}, {100, 100, 200, 100}, LongScrollPass::Through::Unknown});
  }

  bool click_through() { return desktop_.shell->window_state("capture")->ignores_cursor; }
  // Where the overlay takes pointer input: everywhere (none), or only inside these rectangles.
  std::optional<std::vector<WindowRect>> input_region() {
    const platform::WindowState state = desktop_.shell->window_state("capture").value();
    if (!state.ignores_cursor) return std::nullopt;
    return state.input_kept;
  }

  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
  LongSession session_{SessionPorts{}};
};

TEST(NudgeKeys, ArrowsOfTheCapturesAxisOnly) {
  EXPECT_EQ(nudge_amount(true, "ArrowUp"), (std::pair{0, 3}));
  EXPECT_EQ(nudge_amount(true, "ArrowDown"), (std::pair{0, -3}));
  EXPECT_EQ(nudge_amount(false, "ArrowLeft"), (std::pair{3, 0}));
  EXPECT_EQ(nudge_amount(false, "ArrowRight"), (std::pair{-3, 0}));
  EXPECT_EQ(nudge_amount(false, "ArrowUp"), std::nullopt);
  EXPECT_EQ(nudge_amount(true, "ArrowLeft"), std::nullopt);
  EXPECT_EQ(nudge_amount(true, "PageDown"), std::nullopt);
}

// ArrowDown turns three notches down over the hole's centre in physical pixels (scale 1.5), through a
// window that lets all input pass while it does; then the overlay takes input everywhere but the hole
// again.
TEST_F(PageNudge, ArrowDownTurnsTheWheelUnderTheHole) {
  ASSERT_TRUE(nudge_long_page(app_, session_, true, "ArrowDown").has_value());
  const auto turns = desktop_.input->wheel_turns();
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0], (platform::fake::FakeInput::WheelTurn{{300, 225}, -3, 0, 7}));
  EXPECT_EQ(input_region(), platform::shape_around(1000, 800, {100, 100, 200, 100}));
  EXPECT_EQ(app_.data.longcap.scroll.pass.lock()->value().through, LongScrollPass::Through::On);
}

TEST_F(PageNudge, OtherKeysTurnNothing) {
  ASSERT_TRUE(nudge_long_page(app_, session_, false, "ArrowUp").has_value());
  EXPECT_TRUE(desktop_.input->wheel_turns().empty());
}

TEST_F(PageNudge, Errors) {
  desktop_.windows->set_windows({});
  EXPECT_EQ(nudge_long_page(app_, session_, true, "ArrowUp").error(), "No window under the selection can be scrolled.");
  desktop_.windows->set_windows({{.handle = 7, .left = 0, .top = 0, .right = 900, .bottom = 700}});
  desktop_.input->fail_wheel("no XTEST");
  EXPECT_EQ(nudge_long_page(app_, session_, true, "ArrowUp").error(),
            "Could not scroll the window under the selection: no XTEST");
  app_.data.longcap.scroll.pass.set(std::nullopt);
  EXPECT_EQ(nudge_long_page(app_, session_, true, "ArrowUp").error(), std::string(kAreaNotReadyText));
  (void)desktop_.shell->close("capture");
  EXPECT_EQ(scroll_window_under_point(app_, {10, 10}, 0, 3).error(), "The capture window is not available.");
}

// Without a scroll hole the overlay would stay click-through over a capture still on the screen.
TEST_F(PageNudge, WithoutAHoleTheOverlayTakesInputAgain) {
  app_.data.longcap.scroll.pass.set(std::nullopt);
  ASSERT_TRUE(scroll_window_under_point(app_, {200, 150}, 0, -3).has_value());
  EXPECT_FALSE(click_through());
  EXPECT_EQ(desktop_.input->wheel_turns().size(), 1u);
}

// Without a compositing manager the scroll hole would show black through the overlay's transparent page:
// each pointer sample keeps the window cut round the hole, follows a compositor that comes and goes,
// and the end of the pass-through makes the window whole again.
TEST_F(PageNudge, WithoutACompositorTheOverlayIsCutRoundTheScrollHole) {
  const auto shape = [&] { return desktop_.shell->window_state("capture").value().shape; };
  const std::optional<std::vector<WindowRect>> cut = platform::shape_around(1000, 800, {100, 100, 200, 100});
  desktop_.shell->set_compositing(false);
  apply_long_scroll_pass(app_, std::pair{5.0, 5.0});
  EXPECT_EQ(shape(), cut);
  desktop_.shell->set_compositing(true);
  apply_long_scroll_pass(app_, std::pair{6.0, 5.0});
  EXPECT_EQ(shape(), std::nullopt);
  desktop_.shell->set_compositing(false);
  apply_long_scroll_pass(app_, std::pair{150.0, 150.0});
  EXPECT_EQ(shape(), cut);
  EXPECT_TRUE(click_through());
  clear_long_scroll_on_main(app_);
  EXPECT_EQ(shape(), std::nullopt);
  EXPECT_FALSE(click_through());
}

// The window lets input through the hole alone, wherever the pointer is, so the display server decides
// each press: a press on the page's controls over the hole (grown by their margin) or beside the hole
// reaches the overlay however soon it follows the pointer's leaving the hole. A window whose input was
// changed meanwhile (a wheel turned for the user lets it all through) gets its region back at the
// next sample, and the end of the pass-through makes it take input everywhere again.
TEST_F(PageNudge, OnlyTheHoleLetsInputThroughAndTheControlsOverItKeepIt) {
  app_.data.longcap.scroll.pass.set(LongScrollPass{{{250, 170, 40, 20}}, {100, 100, 200, 100}, LongScrollPass::Through::Unknown});
  std::vector<WindowRect> region = platform::shape_around(1000, 800, {100, 100, 200, 100});
  region.push_back({244, 164, 52, 32});
  for (const std::pair<double, double>& pointer : {std::pair{5.0, 5.0}, std::pair{150.0, 150.0}, std::pair{260.0, 175.0}}) {
    apply_long_scroll_pass(app_, pointer);
    EXPECT_EQ(input_region(), region) << pointer.first << "," << pointer.second;
    EXPECT_EQ(app_.data.longcap.scroll.pass.lock()->value().through, LongScrollPass::Through::On);
  }
  apply_long_scroll_pass(app_, std::nullopt);
  EXPECT_EQ(input_region(), region);

  suspend_long_scroll_pass(app_);
  EXPECT_EQ(input_region(), std::nullopt);
  EXPECT_EQ(app_.data.longcap.scroll.pass.lock()->value().through, LongScrollPass::Through::Off);
  apply_long_scroll_pass(app_, std::pair{5.0, 5.0});
  EXPECT_EQ(input_region(), region);

  clear_long_scroll_on_main(app_);
  EXPECT_EQ(input_region(), std::nullopt);
}

}  // namespace
}  // namespace tovenix::longcap
