// Hints on the in-memory desktop: the worker's passes and their log lines, the window it builds once and
// reuses, the hide 2.2 s after the newest toast appeared on the main loop's manual clock, and the page
// commands.

#include "capture/hints.h"

#include "capture/message_window_fixture.h"

namespace tovenix::capture {
namespace {

using namespace std::chrono_literals;

class Hints : public MessageWindowTest {
 protected:
  Hints() : MessageWindowTest("hint") {
    services_.get_cursor_monitor_geometry = [this](core::App&) { return monitor_; };
    // The toast's hide delay starts when its window is on the screen.
    desktop_.shell->report_maps(true);
  }
  ~Hints() override {
    // A worker thread holds the application: let it find its slot empty before the fixture goes.
    EXPECT_TRUE(pump_until([&] { return !app_.data.capture.hint_slot.lock()->worker_running; }));
  }

  std::vector<std::string> passes() const { return window_lines(); }
  bool shown_count_is(std::size_t n) {
    return pump_until([&] { return count_stage("shown") == n; });
  }
  std::vector<std::string> hint_payloads() const { return payloads(); }
  std::string current_hint() { return dispatch("current_hint"); }

  std::optional<OverlayTarget> monitor_ = OverlayTarget{100, 0, 1920, 1080, 1};
};

TEST_F(Hints, FirstHintBuildsTheToastLowOnThePointerMonitor) {
  show_hint(app_, "i18n:hint.restore.empty");
  ASSERT_TRUE(shown_count_is(1));

  auto state = desktop_.shell->window_state("hint");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->title, "Tovenix");
  EXPECT_EQ(state->width, 280);
  EXPECT_EQ(state->height, 52);
  EXPECT_TRUE(state->visible);
  EXPECT_FALSE(state->focused);
  EXPECT_FALSE(state->decorations);
  EXPECT_FALSE(state->resizable);
  EXPECT_TRUE(state->transparent);
  EXPECT_TRUE(state->keep_above);
  EXPECT_TRUE(state->skip_taskbar);
  // x = 100 + (1920 - 280) / 2, y = 1080 x 0.62 rounded.
  EXPECT_EQ(state->x, 920);
  EXPECT_EQ(state->y, 670);
  EXPECT_EQ(hint_payloads(), std::vector<std::string>{R"("i18n:hint.restore.empty")"});
  EXPECT_EQ(passes(), (std::vector<std::string>{R"(,"round":1,"stage":"build-begin"})",
                                                R"(,"ok":true,"round":1,"stage":"shown"})"}));
}

TEST_F(Hints, SizeAndPlacementFollowTheMonitorScale) {
  monitor_ = OverlayTarget{-1280, 0, 1280, 720, 1.5};
  show_hint(app_, "scaled");
  ASSERT_TRUE(shown_count_is(1));
  auto state = desktop_.shell->window_state("hint");
  ASSERT_TRUE(state);
  // Physical: left -1920, width 1920; the toast's 280 x 52 logical pixels are 420 x 78 there, centred,
  // 62 % down 1080 pixels.
  EXPECT_EQ(std::pair(state->width, state->height), std::pair(420, 78));
  EXPECT_EQ(state->x, -1920 + (1920 - 420) / 2);
  EXPECT_EQ(state->y, 670);
}

TEST_F(Hints, LaterHintsReuseTheWindowAndShareTheRoundCounter) {
  show_hint(app_, "one");
  ASSERT_TRUE(shown_count_is(1));
  app_.next_round();  // another user of the counter takes round 2
  show_hint(app_, "two");
  ASSERT_TRUE(shown_count_is(2));

  EXPECT_EQ(desktop_.shell->labels(), std::vector<std::string>{"hint"});
  EXPECT_EQ(passes().at(2), R"(,"round":3,"stage":"reuse"})");
  EXPECT_EQ(hint_payloads(), (std::vector<std::string>{R"("one")", R"("two")"}));
  EXPECT_EQ(app_.data.capture.hint_generation.load(), 2u);
}

TEST_F(Hints, ToastHidesTwoPointTwoSecondsAfterTheNewestHint) {
  show_hint(app_, "first");
  ASSERT_TRUE(shown_count_is(1));
  desktop_.main_loop->advance(1000ms);
  show_hint(app_, "second");
  ASSERT_TRUE(shown_count_is(2));

  // The first hint's timer fires at 2.2 s and finds a newer hint.
  desktop_.main_loop->advance(1200ms);
  EXPECT_TRUE(visible());
  EXPECT_EQ(app_.data.capture.hint_hidden_generation.load(), 0u);
  desktop_.main_loop->advance(999ms);
  EXPECT_TRUE(visible());
  desktop_.main_loop->advance(1ms);
  EXPECT_FALSE(visible());
  EXPECT_EQ(app_.data.capture.hint_hidden_generation.load(), 2u);
  // The stored text outlives the toast.
  EXPECT_EQ(current_hint(), R"("second")");
}

TEST_F(Hints, TheHideDelayCountsFromWhenTheToastAppears) {
  // On a busy desktop the toast's window takes longer to build than the hide delay.
  desktop_.shell->while_building([this] { desktop_.main_loop->advance(3000ms); });
  show_hint(app_, "slow");
  ASSERT_TRUE(shown_count_is(1));
  EXPECT_TRUE(visible());
  EXPECT_EQ(hint_payloads(), std::vector<std::string>{R"("slow")"});

  desktop_.main_loop->advance(2199ms);
  EXPECT_TRUE(visible());
  desktop_.main_loop->advance(1ms);
  EXPECT_FALSE(visible());
}

TEST_F(Hints, TheHideDelayCountsFromWhenTheWindowManagerPutsTheToastOnTheScreen) {
  show_hint(app_, "first");
  ASSERT_TRUE(shown_count_is(1));
  desktop_.main_loop->advance(2200ms);
  ASSERT_FALSE(visible());

  // The window manager is busy: the shown toast reaches the screen 3 s later, and a hint that comes
  // meanwhile waits with it.
  desktop_.shell->hold_maps(true);
  show_hint(app_, "second");
  ASSERT_TRUE(shown_count_is(2));
  desktop_.main_loop->advance(1000ms);
  show_hint(app_, "third");
  ASSERT_TRUE(shown_count_is(3));
  desktop_.main_loop->advance(2000ms);
  EXPECT_TRUE(visible());
  desktop_.shell->let_held_maps_go();
  desktop_.main_loop->advance(2199ms);
  EXPECT_TRUE(visible());
  desktop_.main_loop->advance(1ms);
  EXPECT_FALSE(visible());
  EXPECT_EQ(app_.data.capture.hint_hidden_generation.load(), 3u);
}

TEST_F(Hints, CurrentHintIsNullBeforeAnyHint) { EXPECT_EQ(current_hint(), "null"); }

TEST_F(Hints, OnlyTheNewestPendingHintIsShownAfterABusyPass) {
  show_hint(app_, "one");
  // The worker has posted its first pass and waits for the main thread.
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (desktop_.main_loop->pending() < 1 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(desktop_.main_loop->pending(), 1u);
  show_hint(app_, "two");
  show_hint(app_, "three");
  ASSERT_TRUE(shown_count_is(2));

  EXPECT_EQ(hint_payloads(), (std::vector<std::string>{R"("one")", R"("three")"}));
  EXPECT_EQ(current_hint(), R"("three")");
}

TEST_F(Hints, AHintHiddenBeforeItsPassIsSkippedLate) {
  show_hint(app_, "late");
  // The hide runs before the pass reaches the main thread.
  hide_hint_if_current(app_, 1);
  ASSERT_TRUE(pump_until([&] { return count_stage("skip-late") == 1; }));
  EXPECT_FALSE(visible());
  EXPECT_TRUE(hint_payloads().empty());
  // A timer of an older generation leaves a newer toast alone.
  show_hint(app_, "fresh");
  ASSERT_TRUE(shown_count_is(1));
  hide_hint_if_current(app_, 1);
  EXPECT_TRUE(visible());
}

TEST_F(Hints, QuittingHidesTheWindowInsteadOfShowing) {
  app_.quitting = true;
  show_hint(app_, "bye");
  ASSERT_TRUE(pump_until([&] { return count_stage("skip-quit") == 1; }));
  EXPECT_TRUE(desktop_.shell->has_window("hint"));
  EXPECT_FALSE(visible());
  EXPECT_TRUE(hint_payloads().empty());
}

TEST_F(Hints, AWindowThatCannotBeBuiltDropsTheMessageButKeepsTheText) {
  platform::fake::FakeDesktop unstarted(temp_.path() / "other");
  core::App app(unstarted.platform, tasks_);
  app.main_thread_id.set(std::this_thread::get_id());
  show_hint(app, "lost");
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (app.data.capture.hint_slot.lock()->worker_running && std::chrono::steady_clock::now() < limit) {
    unstarted.main_loop->pump();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_FALSE(app.data.capture.hint_slot.lock()->worker_running);
  EXPECT_EQ(count_stage("build-fail"), 1u);
  EXPECT_NE(passes().back().find(R"("ok":false,"round":1,"stage":"build-fail","code":"window-build")"),
            std::string::npos)
      << passes().back();
  EXPECT_EQ(app.data.capture.hint.get(), "lost");
}

}  // namespace
}  // namespace tovenix::capture
