// Notices on the in-memory desktop: the window the worker builds and later reuses without a pass, the
// overlay closed first, dismissal (also while the window is still on its way), quitting, and the page
// commands.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/hint_notice_commands.h"
#include "capture/notices.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "core/ops_log.h"
#include "platform/fake/fake_platform.h"
#include "support/test_env.h"

namespace tovenix::capture {
namespace {

using namespace std::chrono_literals;
using platform::fake::HostEvent;

class Notices : public ::testing::Test {
 protected:
  Notices() : desktop_(temp_.path()) {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    core::OpsLogPlaces places;
    places.exe_dir = temp_.path();
    core::configure_ops_log(places);
    app_.main_thread_id.set(std::this_thread::get_id());
    EXPECT_TRUE(desktop_.shell->start({}));
    app_.services.get_cursor_monitor_geometry = [](core::App&) { return OverlayTarget{0, 0, 1920, 1080, 1}; };
    EXPECT_TRUE(add_hint_and_notice_commands(registry_));
  }
  ~Notices() override {
    EXPECT_TRUE(pump_until([&] { return !app_.data.notice_slot.lock()->worker_running; }));
    set_notice_overlay_closer({});
    core::configure_ops_log({});
  }

  template <class Pred>
  bool pump_until(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < limit) {
      desktop_.main_loop->pump();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // The "notice-window" lines, each from just after its event name.
  std::vector<std::string> window_lines() const {
    std::vector<std::string> found;
    std::ifstream in(temp_.path() / "ops.jsonl");
    const std::string event = R"("event":"notice-window")";
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(event);
      if (at != std::string::npos) found.push_back(line.substr(at + event.size()));
    }
    return found;
  }
  std::size_t count_stage(std::string_view stage) const {
    std::size_t n = 0;
    for (const std::string& line : window_lines()) {
      n += line.find(std::string(R"("stage":")") + std::string(stage) + '"') != std::string::npos;
    }
    return n;
  }
  std::vector<std::string> notice_payloads() const {
    std::vector<std::string> payloads;
    for (const HostEvent& event : desktop_.shell->events_for("notice")) {
      if (event.event == "notice-updated") payloads.push_back(event.payload_json);
    }
    return payloads;
  }
  bool visible() const {
    auto state = desktop_.shell->window_state("notice");
    return state && state->visible;
  }
  std::string dispatch(std::string name) {
    std::optional<platform::CommandReply> answer;
    core::dispatch_command(app_, registry_, {std::move(name), "{}", "notice"},
                           [&](platform::CommandReply reply) { answer = std::move(reply); });
    return answer ? answer->body : "<no reply>";
  }

  tovenix::testing::ScopedEnv env_;
  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
  core::CommandRegistry registry_;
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
  EXPECT_EQ(state->x, 750);
  EXPECT_EQ(state->y, 430);
  EXPECT_TRUE(state->visible);
  EXPECT_TRUE(state->focused);
  EXPECT_FALSE(state->decorations);
  EXPECT_FALSE(state->resizable);
  EXPECT_FALSE(state->transparent);
  EXPECT_TRUE(state->keep_above);
  EXPECT_TRUE(state->skip_taskbar);

  const std::string json = R"({"kind":"error","message":"i18n:notice.error.capture#grab failed"})";
  EXPECT_EQ(notice_payloads(), std::vector<std::string>{json});
  EXPECT_EQ(dispatch("current_notice"), json);
  EXPECT_EQ(window_lines(), (std::vector<std::string>{R"(,"round":1,"stage":"build-begin"})",
                                                      R"(,"ok":true,"round":1,"stage":"shown"})"}));
}

TEST_F(Notices, ASecondNoticeReusesTheWindowWithoutAPass) {
  show_notice(app_, {"secure", "first"});
  ASSERT_TRUE(pump_until([&] { return count_stage("shown") == 1; }));
  show_notice(app_, {"allowed", "second"});

  EXPECT_EQ(app_.data.notice_generation.load(), 1u);
  EXPECT_EQ(window_lines().back(), R"(,"stage":"reuse"})");
  EXPECT_EQ(notice_payloads().back(), R"({"kind":"allowed","message":"second"})");
  EXPECT_EQ(app_.round_counter.load(), 1u);
}

TEST_F(Notices, DismissWhileTheWindowIsBeingBuiltSkipsLate) {
  show_notice(app_, {"error", "soon gone"});
  // The page's dismissal reaches the main thread before the worker's pass does.
  EXPECT_EQ(dispatch("dismiss_notice"), "null");
  ASSERT_TRUE(pump_until([&] { return count_stage("skip-late") == 1; }));

  EXPECT_TRUE(desktop_.shell->has_window("notice"));
  EXPECT_FALSE(visible());
  EXPECT_TRUE(notice_payloads().empty());
  EXPECT_EQ(dispatch("current_notice"), "null");
  EXPECT_EQ(count_stage("hidden"), 1u);
}

TEST_F(Notices, DismissHidesAndTheNextNoticeShowsTheSameWindowAgain) {
  show_notice(app_, {"error", "one"});
  ASSERT_TRUE(pump_until([&] { return count_stage("shown") == 1; }));
  EXPECT_EQ(dispatch("dismiss_notice"), "null");
  EXPECT_FALSE(visible());
  EXPECT_EQ(app_.data.notice_hidden_generation.load(), 1u);

  show_notice(app_, {"error", "two"});
  EXPECT_TRUE(visible());
  EXPECT_EQ(desktop_.shell->labels(), std::vector<std::string>{"notice"});
  EXPECT_EQ(dispatch("current_notice"), R"({"kind":"error","message":"two"})");
}

TEST_F(Notices, HideWithoutAWindowStillLogs) {
  hide_notice(app_);
  EXPECT_EQ(window_lines(), std::vector<std::string>{R"(,"stage":"hidden"})"});
}

TEST_F(Notices, TheOverlayIsClosedBeforeTheNoticeIsStored) {
  std::vector<std::optional<Notice>> seen;
  set_notice_overlay_closer([&](core::App& app) { seen.push_back(app.data.notice.get()); });
  show_notice(app_, {"error", "a"});
  show_notice(app_, {"error", "b"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0]);
  EXPECT_EQ(seen[1], (Notice{"error", "a"}));
}

TEST_F(Notices, ANoticeFromAnotherThreadIsShownOnTheMainThread) {
  std::thread([&] { show_notice(app_, {"error", "from a worker"}); }).join();
  EXPECT_FALSE(desktop_.shell->has_window("notice"));
  ASSERT_TRUE(pump_until([&] { return count_stage("shown") == 1; }));
  EXPECT_TRUE(visible());
}

TEST_F(Notices, QuittingHidesTheNewWindow) {
  app_.quitting = true;
  show_notice(app_, {"error", "bye"});
  ASSERT_TRUE(pump_until([&] { return count_stage("skip-quit") == 1; }));
  EXPECT_FALSE(visible());
  EXPECT_TRUE(notice_payloads().empty());
}

TEST(WindowErrorNotice, CarriesTheErrorAsFallback) {
  EXPECT_EQ(window_error_notice("web view crashed"),
            (Notice{"error", "i18n:notice.error.window#web view crashed"}));
  EXPECT_EQ(window_error_notice(" \t "), (Notice{"error", "i18n:notice.error.window"}));
}

}  // namespace
}  // namespace tovenix::capture
