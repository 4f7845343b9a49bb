// Notices on the in-memory desktop: the window the worker builds and later reuses without a pass, the
// overlay closed first, dismissal (also while the window is still on its way), quitting, and the page
// commands.

#include "capture/notices.h"

#include "capture/message_window_fixture.h"

namespace tovenix::capture {
namespace {

using namespace std::chrono_literals;

// Calls show_notice on the test's own thread, which the fixture registers as the main thread, and
// pumps the main loop until the expected stage is in the log. The first notice needs that pumping,
// because a worker prepares the window and its pass finishes on the main thread. Once the window
// is there, a further notice appears in it before show_notice returns. Tests that act between the
// call and the pumping therefore catch the notice while its window is still on the way.
class Notices : public MessageWindowTest {
 protected:
  Notices() : MessageWindowTest("notice") {
    services_.get_cursor_monitor_geometry = [](core::App&) { return OverlayTarget{0, 0, 1920, 1080, 1}; };
  }
  // The worker uses the application, so it has to finish while the fixture's members still exist.
  // Pumping is part of the wait, since the worker's pass needs the main thread.
  ~Notices() override {
    EXPECT_TRUE(pump_until([&] { return !app_.data.capture.notice_slot.lock()->worker_running; }));
  }

  std::vector<std::string> notice_payloads() const { return payloads(); }
};

TEST_F(Notices, FirstNoticeBuildsACentredFocusedDialog) {
  EXPECT_EQ(dispatch("current_notice"), "null");
  show_notice(app_, {"error", "i18n:notice.error.capture#grab failed"});
  ASSERT_TRUE(pump_until([&] { return count_stage("shown") == 1; }));

  auto state = desktop_.shell->window_state("notice");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->title, "Tovenix");
  EXPECT_EQ(state->width, 420);
  EXPECT_EQ(state->height, 220);
  // Centred on the monitor: x = (1920 - 420) / 2 = 750 and y = (1080 - 220) / 2 = 430.
  EXPECT_EQ(state->x, 750);
  EXPECT_EQ(state->y, 430);
  EXPECT_TRUE(state->visible);
  EXPECT_TRUE(state->focused);
  EXPECT_FALSE(state->decorations);
  EXPECT_FALSE(state->resizable);
  EXPECT_FALSE(state->transparent);
  EXPECT_TRUE(state->keep_above);
  EXPECT_TRUE(state->skip_taskbar);

  // The page gets the same JSON whether it receives the event or asks with current_notice.
  const std::string json = R"({"kind":"error","message":"i18n:notice.error.capture#grab failed"})";
  EXPECT_EQ(notice_payloads(), std::vector<std::string>{json});
  EXPECT_EQ(dispatch("current_notice"), json);
  EXPECT_EQ(window_lines(), (std::vector<std::string>{R"(,"round":1,"stage":"build-begin"})",
                                                      R"(,"ok":true,"round":1,"stage":"shown"})"}));
}

TEST_F(Notices, TheDialogIsItsLogicalSizeAtTheMonitorsScale) {
  // Replaces the fixture's monitor and must do so before the notice is shown, as the window is
  // placed while it is being built.
  services_.get_cursor_monitor_geometry = [](core::App&) { return OverlayTarget{0, 0, 1280, 720, 1.5}; };
  show_notice(app_, {"error", "scaled"});
  ASSERT_TRUE(pump_until([&] { return count_stage("shown") == 1; }));
  auto state = desktop_.shell->window_state("notice");
  ASSERT_TRUE(state);
  // 420 x 220 logical pixels at 1.5, centred on the 1920 x 1080 pixels of the monitor.
  EXPECT_EQ(std::tuple(state->x, state->y, state->width, state->height), std::tuple(645, 375, 630, 330));
}

TEST_F(Notices, ASecondNoticeReusesTheWindowWithoutAPass) {
  show_notice(app_, {"secure", "first"});
  ASSERT_TRUE(pump_until([&] { return count_stage("shown") == 1; }));
  show_notice(app_, {"allowed", "second"});

  // Nothing was pumped since the second call: reusing the window starts no new generation, and
  // further down the round counter has not moved either.
  EXPECT_EQ(app_.data.capture.notice_generation.load(), 1u);
  EXPECT_EQ(window_lines().back(), R"(,"stage":"reuse"})");
  EXPECT_EQ(notice_payloads().back(), R"({"kind":"allowed","message":"second"})");
  EXPECT_EQ(app_.round_counter.load(), 1u);
}

TEST_F(Notices, DismissWhileTheWindowIsBeingBuiltSkipsLate) {
  show_notice(app_, {"error", "soon gone"});
  // The page's dismissal reaches the main thread before the worker's pass does.
  EXPECT_EQ(dispatch("dismiss_notice"), "null");
  ASSERT_TRUE(pump_until([&] { return count_stage("skip-late") == 1; }));

  // The late pass still leaves a built window behind, hidden and without having received the
  // notice.
  EXPECT_TRUE(desktop_.shell->has_window("notice"));
  EXPECT_FALSE(visible());
  EXPECT_TRUE(notice_payloads().empty());
  EXPECT_EQ(dispatch("current_notice"), "null");
  // The one line belongs to the dismissal; the skipped pass adds none.
  EXPECT_EQ(count_stage("hidden"), 1u);
}

TEST_F(Notices, DismissHidesAndTheNextNoticeShowsTheSameWindowAgain) {
  show_notice(app_, {"error", "one"});
  ASSERT_TRUE(pump_until([&] { return count_stage("shown") == 1; }));
  EXPECT_EQ(dispatch("dismiss_notice"), "null");
  EXPECT_FALSE(visible());
  // Hiding records the generation that was dismissed, here the first.
  EXPECT_EQ(app_.data.capture.notice_hidden_generation.load(), 1u);

  show_notice(app_, {"error", "two"});
  // Holds without pumping, because the hidden window was kept.
  EXPECT_TRUE(visible());
  EXPECT_EQ(desktop_.shell->labels(), std::vector<std::string>{"notice"});
  EXPECT_EQ(dispatch("current_notice"), R"({"kind":"error","message":"two"})");
}

TEST_F(Notices, HideWithoutAWindowStillLogs) {
  hide_notice(app_);
  // Comparing the whole list shows that hiding logs exactly one line and that it carries no round.
  EXPECT_EQ(window_lines(), std::vector<std::string>{R"(,"stage":"hidden"})"});
}

TEST_F(Notices, TheOverlayIsClosedBeforeTheNoticeIsStored) {
  std::vector<std::optional<Notice>> seen;
  // Records what is stored at the moment the overlay is closed. The first call must find nothing
  // and the second the notice "a", which proves that closing comes before storing each time.
  services_.close_capture_for_notice = [&](core::App& app) { seen.push_back(app.data.capture.notice.get()); };
  show_notice(app_, {"error", "a"});
  show_notice(app_, {"error", "b"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0]);
  EXPECT_EQ(seen[1], (Notice{"error", "a"}));
}

TEST_F(Notices, ANoticeFromAnotherThreadIsShownOnTheMainThread) {
  std::thread([&] { show_notice(app_, {"error", "from a worker"}); }).join();
  // The thread has already ended, so show_notice did not wait for the main thread, and before the
  // loop is pumped no window exists.
  EXPECT_FALSE(desktop_.shell->has_window("notice"));
  ASSERT_TRUE(pump_until([&] { return count_stage("shown") == 1; }));
  EXPECT_TRUE(visible());
}

TEST_F(Notices, QuittingHidesTheNewWindow) {
  // Set before the notice, so the pass finds the application quitting when it is about to show the
  // window.
  app_.quitting = true;
  show_notice(app_, {"error", "bye"});
  ASSERT_TRUE(pump_until([&] { return count_stage("skip-quit") == 1; }));
  EXPECT_FALSE(visible());
  EXPECT_TRUE(notice_payloads().empty());
}

TEST(WindowErrorNotice, CarriesTheErrorAsFallback) {
  EXPECT_EQ(window_error_notice("web view crashed"),
            (Notice{"error", "i18n:notice.error.window#web view crashed"}));
  // Text of blanks alone counts as no error, so the key stands without the # and fallback part.
  EXPECT_EQ(window_error_notice(" \t "), (Notice{"error", "i18n:notice.error.window"}));
}

}  // namespace
}  // namespace tovenix::capture
