// The scroll target on the in-memory desktop: the window under the selection, the deepest element with
// scroll bars, the wheel for windows without any, the step bounded by the selection, and the long-edit
// window taking the stitched picture.

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "capture/capture_state.h"
#include "longcap/long_capture_subsystem.h"
#include "longcap/long_edit.h"
#include "longcap/longcap_state.h"
#include "longcap/scroll_pass.h"
#include "longcap/scroll_target.h"
#include "longcap/stitcher.h"
#include "platform/fake/fake_platform.h"
#include "support/test_env.h"
#include "synthetic_document.h"

namespace tovenix::longcap {
namespace {

using platform::fake::FakeElement;
using platform::fake::FakeScrollBars;

class ScrollTarget : public ::testing::Test {
 protected:
  ScrollTarget() : desktop_(temp_.path()) {
    app_.main_thread_id.set(std::this_thread::get_id());
    platform::MonitorRecord monitor;
    monitor.width = 1000;
    monitor.height = 800;
    desktop_.display->add_monitor(monitor, {}, true);
    EXPECT_TRUE(desktop_.shell->start({}));
    EXPECT_TRUE(desktop_.shell->create_window({.label = "capture", .width = 1000, .height = 800}));
    desktop_.windows->set_windows({{.handle = 9, .process_id = 90, .left = 0, .top = 0, .right = 100, .bottom = 100},
                                   {.handle = 7, .process_id = 70, .left = 0, .top = 0, .right = 900, .bottom = 700}});
  }

  // A window whose pane (with a vertical bar over 2000 rows, 500 shown) holds a list with bars of its
  // own; `inner` decides whether the list has them.
  void set_tree(std::shared_ptr<FakeScrollBars> outer, std::shared_ptr<FakeScrollBars> inner) {
    FakeElement list{.bounds = platform::ElementBounds{200, 200, 400, 400}, .process_id = 70, .scroll = inner};
    FakeElement other{.bounds = platform::ElementBounds{200, 200, 400, 400}, .process_id = 71};  // another process
    FakeElement pane{.bounds = platform::ElementBounds{0, 0, 800, 600}, .process_id = 70, .children = {list, other}, .scroll = outer};
    desktop_.accessibility->set_window(7, FakeElement{.bounds = platform::ElementBounds{0, 0, 900, 700}, .process_id = 70, .children = {pane}});
  }

  static std::shared_ptr<FakeScrollBars> bars(double max, std::int32_t length) {
    auto b = std::make_shared<FakeScrollBars>();
    b->vertical = platform::ScrollPosition{0, 0, max, length};
    return b;
  }

  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
};

TEST_F(ScrollTarget, TheDeepestElementWithScrollBarsUnderThePointIsDriven) {
  auto outer = bars(1500, 500), inner = bars(600, 200);
  set_tree(outer, inner);
  auto lock = lock_scroll_target(app_, {300, 300}, nullptr);
  ASSERT_TRUE(lock.has_value()) << lock.error();
  EXPECT_EQ(lock->window, 7u);  // the small window above it does not hold the point
  EXPECT_EQ(lock->mover->way(), "element");
  // The list's view is 200 of 800 rows (25 %); a step of 0.5 moves 12.5 % of its 600-row range.
  auto step = lock->mover->step(true, 0.5, 1000);
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(inner->moves, (std::vector<double>{75}));
  EXPECT_DOUBLE_EQ(step->view, 25);
  EXPECT_TRUE(step->moved);
  EXPECT_TRUE(outer->moves.empty());
  EXPECT_TRUE(target_alive(app_, *lock));
  desktop_.windows->set_windows({});
  EXPECT_FALSE(target_alive(app_, *lock));
}

TEST_F(ScrollTarget, AStepNeverOutrunsTheSelection) {
  auto outer = bars(1500, 500);
  set_tree(outer, nullptr);
  auto lock = lock_scroll_target(app_, {300, 300}, nullptr);
  ASSERT_TRUE(lock.has_value());
  // A 100-row selection over a 500-row view: half a step is 50 rows, not 250.
  ASSERT_TRUE(lock->mover->step(true, 0.5, 100).has_value());
  ASSERT_TRUE(lock->mover->step(true, 0.5, 600).has_value());
  ASSERT_EQ(outer->moves.size(), 2u);
  EXPECT_NEAR(outer->moves[0], 50 * 1500.0 / 2000, 1e-9);
  EXPECT_NEAR(outer->moves[1] - outer->moves[0], 250 * 1500.0 / 2000, 1e-9);
  // At the end nothing more is asked of the bar.
  outer->vertical->value = 1500;
  auto end = lock->mover->step(true, 0.5, 600);
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->moved);
  EXPECT_EQ(outer->moves.size(), 2u);
}

TEST_F(ScrollTarget, AStepIsMeasuredInTheApplicationsOwnPixels) {
  // A program laid out at a scale of 2 counts its bar in its own pixels: the 1000-pixel bar (physical)
  // shows 500 of its rows, and a 100-pixel selection (logical, on a monitor at scale 1) is 50 of them.
  auto outer = bars(1500, 1000);
  outer->vertical->app_scale = 2;
  set_tree(outer, nullptr);
  auto lock = lock_scroll_target(app_, {300, 300}, nullptr);
  ASSERT_TRUE(lock.has_value());
  auto step = lock->mover->step(true, 0.5, 100);
  ASSERT_TRUE(step.has_value());
  EXPECT_DOUBLE_EQ(step->view, 25);
  ASSERT_EQ(outer->moves.size(), 1u);
  EXPECT_NEAR(outer->moves[0], 25 * 1500.0 / 2000, 1e-9);
}

TEST_F(ScrollTarget, FailuresAndTheWheelForWindowsWithoutScrollBars) {
  // No element shows scroll bars: the wheel is turned over the point instead.
  set_tree(nullptr, nullptr);
  std::vector<bool> own;
  auto wheel = lock_scroll_target(app_, {300, 300}, [&own](bool turning) { own.push_back(turning); });
  ASSERT_TRUE(wheel.has_value());
  EXPECT_EQ(wheel->mover->way(), "wheel");
  ASSERT_TRUE(wheel->mover->step(true, 0.34, 300).has_value());
  EXPECT_EQ(desktop_.input->wheel_turns(), (std::vector<platform::fake::FakeInput::WheelTurn>{{{300, 300}, -1, 0, 7}}));
  EXPECT_EQ(own, (std::vector<bool>{true, false}));  // turning, then turned
  EXPECT_FALSE(desktop_.shell->window_state("capture")->ignores_cursor);  // the overlay takes input again

  // Nothing under the point.
  EXPECT_EQ(lock_scroll_target(app_, {950, 750}, nullptr).error(), kNoTargetText);
}

TEST_F(ScrollTarget, BarsThatDoNotAnswerInTimeHandTheRunToTheWheel) {
  // A bar whose answer overran its budget when the target was locked, and no bars elsewhere on the path:
  // the wheel scrolls the window all the same.
  FakeElement late{.bounds = platform::ElementBounds{0, 0, 800, 600}, .process_id = 70, .scroll_denied = true};
  desktop_.accessibility->set_window(7, FakeElement{.bounds = platform::ElementBounds{0, 0, 900, 700}, .process_id = 70, .children = {late}});
  auto locked = lock_scroll_target(app_, {300, 300}, nullptr);
  ASSERT_TRUE(locked.has_value()) << locked.error();
  EXPECT_EQ(locked->mover->way(), "wheel");

  // A bar that answered when locked and then does not: that step and every later one turn the wheel,
  // and the bar is not asked again.
  auto bars_late = bars(1500, 500);
  set_tree(bars_late, nullptr);
  auto lock = lock_scroll_target(app_, {300, 300}, nullptr);
  ASSERT_TRUE(lock.has_value());
  ASSERT_EQ(lock->mover->way(), "element");
  ASSERT_TRUE(lock->mover->step(true, 0.34, 300).has_value());
  EXPECT_EQ(bars_late->moves.size(), 1u);
  EXPECT_TRUE(desktop_.input->wheel_turns().empty());
  bars_late->unreadable = true;
  for (int i = 0; i < 2; ++i) {
    auto step = lock->mover->step(true, 0.34, 300);
    ASSERT_TRUE(step.has_value()) << step.error();
    EXPECT_TRUE(step->moved);
  }
  bars_late->unreadable = false;
  ASSERT_TRUE(lock->mover->step(true, 0.34, 300).has_value());
  EXPECT_EQ(desktop_.input->wheel_turns().size(), 3u);
  EXPECT_EQ(bars_late->moves.size(), 1u);
  EXPECT_EQ(lock->mover->way(), "wheel");

  // Without a wheel to turn, bars that cannot be read end the run as before.
  desktop_.accessibility->set_window(7, FakeElement{.bounds = platform::ElementBounds{0, 0, 900, 700}, .process_id = 70, .children = {late}});
  auto input = std::move(desktop_.platform.input);
  EXPECT_EQ(lock_scroll_target(app_, {300, 300}, nullptr).error(), kUnreadableText);
  desktop_.platform.input = std::move(input);
}

TEST_F(ScrollTarget, ClicksNearTheControlsDoNotStopScrolling) {
  app_.data.capture.capture_open = true;
  app_.data.capture.overlay_target.set(capture::OverlayTarget{100, 50, 1000, 800, 1});
  app_.data.longcap.scroll.pass.set(LongScrollPass{{{200, 400, 100, 30}}, {100, 100, 400, 300}, LongScrollPass::Through::Off});
  struct Case {
    double x, y;
    bool stops;
  } cases[] = {{350, 460, false}, {294, 460, false}, {293, 460, true}, {405.9, 460, false}, {406, 460, true}, {350, 486, true}};
  for (const Case& c : cases) EXPECT_EQ(click_stops_auto_scroll(app_, {c.x, c.y}), c.stops) << c.x << "," << c.y;
  app_.data.longcap.scroll.pass.set(std::nullopt);
  EXPECT_TRUE(click_stops_auto_scroll(app_, {350, 460}));
  app_.data.capture.capture_open = false;
  EXPECT_TRUE(click_stops_auto_scroll(app_, {350, 460}));
}

TEST_F(ScrollTarget, TakingThePictureEndsThePassThrough) {
  LongCaptureSubsystem subsystem(app_);
  app_.data.longcap.scroll.pass.set(LongScrollPass{{}, {100, 100, 400, 300}, LongScrollPass::Through::On});
  ASSERT_TRUE(desktop_.shell->set_ignore_cursor_events("capture", true));
  (void)subsystem.take_picture();  // copy, save, pin and recognition take it so
  EXPECT_FALSE(app_.data.longcap.scroll.pass.lock()->has_value());
  EXPECT_FALSE(desktop_.shell->window_state("capture")->ignores_cursor);
}

TEST_F(ScrollTarget, LongEditTakesTheStitchedPicture) {
  testing::SyntheticDocument doc({});
  SessionPorts ports;
  ports.grab = [&](double, double, double, double) -> std::expected<RgbaImage, std::string> { return doc.frame(0); };
  ports.capture_open = [] { return true; };
  std::vector<std::function<void()>> threads;
  ports.start_thread = [&](std::function<void()> body) {
    threads.push_back(std::move(body));
    return true;
  };
  ports.sleep = [](std::chrono::milliseconds) {};
  LongSession session(ports);

  std::vector<std::function<void()>> openers;
  const auto opener = [&](std::function<void()> body) { openers.push_back(std::move(body)); };
  EXPECT_EQ(open_long_edit(app_, session, opener).error(), kNothingStitchedText);

  StartRequest r;
  r.hole = r.grab = {0, 0, 600, 700};
  session.start(r);
  threads.at(0)();
  {
    auto guard = session.state().lock();
    ASSERT_TRUE(stitch_step(**guard, doc.frame(200), true).progress.has);
  }
  EXPECT_EQ(open_long_edit(app_, session, opener).error(), "Nothing is captured yet.");
  EXPECT_TRUE(session.snapshot().has_value());  // the finished picture stays for a later copy

  app_.data.capture.capture_open = true;
  app_.data.capture.session.set(capture::CaptureSession{});
  app_.data.capture.session.lock()->value().marks.resize(2);
  ASSERT_TRUE(open_long_edit(app_, session, opener).has_value());
  ASSERT_EQ(openers.size(), 1u);
  openers[0]();  // on the main thread here: the window is made at once
  EXPECT_TRUE(desktop_.shell->has_window("long-edit"));
  {
    // Four fifths of the 1000 x 800 primary monitor, centred on it, whatever the picture's size.
    const auto window = desktop_.shell->window_state("long-edit");
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(std::tuple(window->x, window->y, window->width, window->height), std::tuple(100, 80, 800, 640));
    // The user may make it no smaller than 480 x 360.
    EXPECT_EQ(std::pair(window->min_width, window->min_height), std::pair(480, 360));
  }
  {
    auto guard = app_.data.capture.session.lock();
    ASSERT_TRUE(guard->has_value());
    const capture::CaptureSession& s = **guard;
    EXPECT_EQ(s.image->height, 900u);
    EXPECT_EQ(s.selection_rect.height, 900);
    ASSERT_TRUE(s.selection_image.has_value());
    EXPECT_EQ(*s.selection_image, *s.image);
    EXPECT_TRUE(s.marks.empty());
  }
  EXPECT_FALSE(session.state().lock()->has_value());  // the stitch state has moved into the session
  EXPECT_TRUE(app_.data.longcap.long_edit_open.load());
  EXPECT_FALSE(app_.data.capture.capture_open.load());

  // A new capture opened meanwhile keeps its session when the window closes; without one it goes.
  app_.data.capture.capture_open = true;
  close_long_edit(app_);
  EXPECT_FALSE(app_.data.longcap.long_edit_open.load());
  EXPECT_FALSE(desktop_.shell->has_window("long-edit"));
  EXPECT_TRUE(app_.data.capture.session.lock()->has_value());
  app_.data.capture.capture_open = false;
  close_long_edit(app_);
  EXPECT_FALSE(app_.data.capture.session.lock()->has_value());

  // The window manager's close button ends the window as its own close does.
  app_.data.capture.capture_open = true;
  app_.data.capture.session.set(capture::CaptureSession{});
  const std::size_t started = threads.size();
  session.start(r);
  threads.at(started)();  // this session's start thread
  {
    auto guard = session.state().lock();
    ASSERT_TRUE(stitch_step(**guard, doc.frame(200), true).progress.has);
  }
  {
    const Status reopened = open_long_edit(app_, session, opener);
    ASSERT_TRUE(reopened.has_value()) << reopened.error();
  }
  openers.at(1)();
  ASSERT_TRUE(desktop_.shell->has_window("long-edit"));
  desktop_.shell->user_closes("long-edit");
  EXPECT_FALSE(desktop_.shell->has_window("long-edit"));
  EXPECT_FALSE(app_.data.longcap.long_edit_open.load());
  EXPECT_FALSE(app_.data.capture.session.lock()->has_value());
}

}  // namespace
}  // namespace tovenix::longcap
