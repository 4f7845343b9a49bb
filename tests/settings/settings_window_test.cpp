// Opening the settings window: requests numbered from any thread, one worker for all requests made
// while it runs, an existing window shown again unless hidden since, and the update state at start-up.

#include <chrono>
#include <thread>

#include "core/window_reveal.h"
#include "settings/settings_window.h"
#include "settings_fixture.h"
#include "support/page_calls.h"

namespace tovenix::settings {
namespace {

using namespace std::chrono_literals;
using testing::contains;
using tovenix::testing::pump_until;

class SettingsWindow : public testing::SettingsFixture {
 protected:
  ~SettingsWindow() override {
    // The worker holds the application: it must be gone before the fixture is.
    EXPECT_TRUE(pump_until(*desktop_.main_loop, [&] { return !app_.data.settings.settings_slot.lock()->worker_running; }));
  }
  bool worker_running() { return app_.data.settings.settings_slot.lock()->worker_running; }
  // Shown with its pixels: a window waiting for its page is mapped unseen, so that the page renders.
  bool on_screen() {
    const auto state = desktop_.shell->window_state("settings");
    return state && state->visible && !state->invisible;
  }
  // The page's own close, as `dismiss_settings` runs it.
  bool dismiss_settings_now() {
    core::CommandContext ctx{app_, "settings"};
    return dismiss_settings(ctx).has_value();
  }
  // Waits, without running the main thread's work, until `count` pieces of it are queued.
  bool queued(std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (desktop_.main_loop->pending() != count) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

TEST_F(SettingsWindow, RequestsMadeWhileTheWorkerWaitsAreServedByThatWorkerNewestOnly) {
  open_settings_window(app_);
  // The worker has taken the first request and waits for the main thread, which the test holds.
  ASSERT_TRUE(queued(1));
  open_settings_window(app_);
  open_settings_window(app_);
  EXPECT_TRUE(worker_running());
  EXPECT_EQ(app_.data.settings.settings_slot.lock()->requested_generation, std::optional<std::uint64_t>(3));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(desktop_.main_loop->pending(), 1u) << "a second worker was started";

  ASSERT_TRUE(pump_until(*desktop_.main_loop, [&] { return !worker_running(); }));
  EXPECT_EQ(log_with(R"("stage":"build-begin")").size(), 1u);
  EXPECT_EQ(log_with(R"("stage":"shown")").size(), 2u) << "the first request and the newest, not the one between";
  // Made unseen, and on the screen once its page has something to show, not as an empty frame before.
  EXPECT_FALSE(on_screen());
  EXPECT_TRUE(desktop_.shell->window_state("settings")->visible) << "mapped, so that its page renders";
  EXPECT_FALSE(desktop_.shell->window_state("settings")->focused);
  core::view_ready(app_, "settings");
  EXPECT_TRUE(on_screen());

  // The window exists now: a new request shows it at once and starts no worker (what is queued is the
  // time limits of the two waits for the page, which ran their shows already).
  const std::size_t queued = desktop_.main_loop->pending();
  open_settings_window(app_);
  EXPECT_FALSE(worker_running());
  EXPECT_EQ(desktop_.main_loop->pending(), queued);
  EXPECT_EQ(log_with(R"("stage":"reuse")").size(), 1u);
}

TEST_F(SettingsWindow, AnExistingWindowIsShownAndFocusedUnlessHiddenSince) {
  platform::WindowOptions options;
  options.label = "settings";
  options.visible = false;
  ASSERT_TRUE(desktop_.shell->create_window(options));
  core::view_ready(app_, "settings");

  // Hidden after the request was made: left as it is.
  app_.data.settings.settings_hidden_generation = 1;
  open_settings_window(app_);
  EXPECT_FALSE(desktop_.shell->window_state("settings")->visible);
  EXPECT_TRUE(log_with(R"("action":"open")").empty());

  open_settings_window(app_);
  const auto state = desktop_.shell->window_state("settings");
  EXPECT_TRUE(state->visible);
  EXPECT_TRUE(state->focused);
  const auto opened = log_with(R"("action":"open")");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(contains(opened[0], R"("ok":true,"stage":"reuse")")) << opened[0];
  EXPECT_FALSE(worker_running());
  EXPECT_EQ(desktop_.main_loop->pending(), 0u);
}

// During a capture the overlay keeps the keyboard, whether the window is made now or shown again: its
// Escape must reach the capture, not a settings window hidden beneath the overlay.
TEST_F(SettingsWindow, DuringACaptureTheWindowShowsWithoutTakingTheKeyboardFirstTimeAndAfter) {
  platform::WindowOptions overlay;
  overlay.label = "capture";
  ASSERT_TRUE(desktop_.shell->create_window(overlay));
  app_.data.capture.capture_open = true;

  open_settings_window(app_);  // made now, by the worker
  ASSERT_TRUE(pump_until(*desktop_.main_loop, [&] { return !worker_running(); }));
  core::view_ready(app_, "settings");
  ASSERT_TRUE(on_screen());
  EXPECT_FALSE(desktop_.shell->window_state("settings")->focused);
  EXPECT_TRUE(desktop_.shell->window_state("capture")->focused);

  ASSERT_TRUE(desktop_.shell->hide("settings"));
  app_.data.settings.settings_hidden_generation = app_.data.settings.settings_generation.load();
  open_settings_window(app_);  // shown again at once
  EXPECT_EQ(log_with(R"("stage":"reuse")").size(), 1u);
  EXPECT_TRUE(desktop_.shell->window_state("settings")->visible);
  EXPECT_FALSE(desktop_.shell->window_state("settings")->focused);
  EXPECT_TRUE(desktop_.shell->window_state("capture")->focused);

  // Once the capture has ended, a request gives the window the keyboard again.
  app_.data.capture.capture_open = false;
  open_settings_window(app_);
  EXPECT_TRUE(desktop_.shell->window_state("settings")->focused);
}

// A page that has not said it is ready keeps its window hidden, and the keyboard where it was; a close
// before the page is ready drops the show it waited for.
TEST_F(SettingsWindow, AWindowWhosePageIsNotReadyStaysHiddenAndAHideDropsItsShow) {
  open_settings_window(app_);
  ASSERT_TRUE(pump_until(*desktop_.main_loop, [&] { return !worker_running(); }));
  EXPECT_FALSE(on_screen());
  EXPECT_TRUE(core::reveal_waiting(app_, "settings"));
  ASSERT_TRUE(dismiss_settings_now());
  EXPECT_FALSE(core::reveal_waiting(app_, "settings"));
  core::view_ready(app_, "settings");
  EXPECT_FALSE(desktop_.shell->window_state("settings")->visible);

  // The page is ready now: the next request shows the window at once.
  open_settings_window(app_);
  EXPECT_TRUE(on_screen());
}

// The first time in the middle of the monitor under the pointer; after the user moved it, closed it and
// opened it again (a capture running or not), where the user left it; once that place is on no monitor,
// in the middle again.
TEST_F(SettingsWindow, TheWindowOpensCentredThenWhereTheUserLeftIt) {
  desktop_.shell->set_monitors({{"L", 0, 0, 1366, 768, 1}, {"R", 1366, 0, 1920, 1080, 1}});
  desktop_.display->add_monitor({.handle = 1, .left = 0, .top = 0, .width = 1366, .height = 768});
  desktop_.display->add_monitor({.handle = 2, .left = 1366, .top = 0, .width = 1920, .height = 1080});
  desktop_.display->set_pointer(platform::ScreenPoint{2000, 500});
  open_settings_window(app_);
  ASSERT_TRUE(pump_until(*desktop_.main_loop, [&] { return !worker_running(); }));
  core::view_ready(app_, "settings");
  ASSERT_TRUE(on_screen());
  auto state = desktop_.shell->window_state("settings");
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(1366 + (1920 - 720) / 2, (1080 - 520) / 2));

  ASSERT_TRUE(desktop_.shell->place("settings", 100, 60));  // the user drags it to the other monitor
  on_settings_close_request(app_);
  ASSERT_FALSE(desktop_.shell->window_state("settings")->visible);
  platform::WindowOptions overlay;
  overlay.label = "capture";
  ASSERT_TRUE(desktop_.shell->create_window(overlay));
  app_.data.capture.capture_open = true;
  open_settings_window(app_);
  state = desktop_.shell->window_state("settings");
  EXPECT_TRUE(state->visible);
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(100, 60));

  app_.data.capture.capture_open = false;
  ASSERT_TRUE(dismiss_settings_now());
  desktop_.shell->set_monitors({{"R", 1366, 0, 1920, 1080, 1}});
  open_settings_window(app_);
  state = desktop_.shell->window_state("settings");
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(1366 + (1920 - 720) / 2, (1080 - 520) / 2));
}

TEST_F(SettingsWindow, TheUpdateStateAtStartUpSaysWhetherASourceIsConfigured) {
  struct Case {
    bool auto_checks;
    bool configured;
    UpdateStatusKind kind;
  };
  for (const Case c : {Case{true, true, UpdateStatusKind::Idle}, Case{false, false, UpdateStatusKind::NotConfigured},
                       Case{true, false, UpdateStatusKind::NotConfigured}}) {
    app_.settings->prepare_update_state(c.auto_checks, c.configured);
    EXPECT_EQ(app_.data.settings.update_status.get().kind, c.kind) << c.auto_checks << c.configured;
    EXPECT_EQ(app_.data.settings.update_times.get().auto_checks_on, c.auto_checks);
  }
}

}  // namespace
}  // namespace tovenix::settings
