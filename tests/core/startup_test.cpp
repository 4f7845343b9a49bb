#include "core/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/main_thread.h"
#include "core/ops_log.h"
#include "platform/fake/fake_platform.h"
#include "support/test_env.h"

namespace tovenix::core {
namespace {

using platform::fake::FakeDesktop;

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t count_containing(const std::vector<std::string>& lines, std::string_view needle) {
  std::size_t n = 0;
  for (const auto& line : lines) n += line.find(needle) != std::string::npos;
  return n;
}

// A desktop whose executable folder is a scratch folder, so the program's log lands there.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    std::filesystem::create_directories(exe_dir());
  }
  ~StartupTest() override { configure_ops_log({}); }

  std::filesystem::path exe_dir() const { return temp_.path() / "bin"; }
  std::vector<std::string> log() const { return read_lines(exe_dir() / "ops.jsonl"); }
  // A program's platform lives as long as its process: threads that run() starts (the activation
  // listener, the tray's icon refresher) may still use it after the test, so it is never freed.
  FakeDesktop* desktop(std::shared_ptr<platform::fake::FakeSession> session =
                           std::make_shared<platform::fake::FakeSession>()) {
    auto* d = new FakeDesktop(temp_.path(), std::move(session));
    d->folders->paths.executable_dir = exe_dir();
    return d;
  }

  testing::ScopedEnv env_;
  testing::TempDir temp_;
};

TEST_F(StartupTest, ASecondLaunchReportsWhetherItsSignalArrived) {
  auto session = std::make_shared<platform::fake::FakeSession>();
  auto first = desktop(session);
  ASSERT_EQ(*first->single_instance->claim(), platform::SingleInstance::Claim::First);

  // No activation channel is open yet: the signal is lost, and the line says so.
  auto second = desktop(session);
  EXPECT_EQ(run(second->platform), 0);
  auto channel = first->single_instance->open_activation_channel();
  ASSERT_TRUE(channel);
  auto third = desktop(session);
  EXPECT_EQ(run(third->platform), 0);

  auto lines = log();
  EXPECT_EQ(count_containing(lines, R"("event":"single-instance","action":"duplicate","forwarded":false})"), 1u);
  EXPECT_EQ(count_containing(lines, R"("event":"single-instance","action":"duplicate","forwarded":true})"), 1u);
  EXPECT_EQ(session->pending_activations(), 1u);
}

TEST_F(StartupTest, AGuardThatCannotBeCreatedLetsTheLaunchGoOnUnguarded) {
  auto d = desktop();
  d->session->fail_claims("Permission denied");
  // The loop runs set-up, then the termination request ends it like the tray's quit.
  (void)d->main_loop->post([&] { d->main_loop->request_termination(); });
  EXPECT_EQ(run(d->platform), 0);
  auto lines = log();
  EXPECT_EQ(count_containing(lines, R"("action":"claim","ok":false,"error":{"kind":"permission","desc":true})"), 1u);
  EXPECT_EQ(count_containing(lines, R"("event":"prefs")"), 1u);
  EXPECT_EQ(count_containing(lines, R"("event":"quit","stage":"exit-requested","blocked":false,"code":0})"), 1u);
}

TEST_F(StartupTest, AFirstLaunchRunsSetUpAndAnswersActivations) {
  auto session = std::make_shared<platform::fake::FakeSession>();
  auto d = desktop(session);
  // Each check runs on the loop a little later, so set-up (and with it the listener) runs first.
  // Give up after a generous number of tries rather than hang.
  int tries = 0;
  std::function<void()> launch_again_then_wait = [&] {
    if (++tries > 2000) return d->main_loop->request_termination();
    if (!session->channel_open()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      (void)d->main_loop->post_after(std::chrono::milliseconds(1), launch_again_then_wait);
      return;
    }
    if (count_containing(log(), R"("action":"duplicate")") == 0) {
      auto later = desktop(session);
      EXPECT_EQ(run(later->platform), 0);
    }
    if (count_containing(log(), R"("action":"activate")") > 0) return d->main_loop->request_termination();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (void)d->main_loop->post_after(std::chrono::milliseconds(1), launch_again_then_wait);
  };
  (void)d->main_loop->post_after(std::chrono::milliseconds(1), launch_again_then_wait);
  EXPECT_EQ(run(d->platform), 0);
  auto lines = log();
  EXPECT_EQ(count_containing(lines, R"("action":"duplicate","forwarded":true)"), 1u);
  EXPECT_EQ(count_containing(lines, R"("action":"activate")"), 1u);
}

// An activation between captures must leave the parked overlay unseen: it is neither shown nor made
// visible, and only an overlay the user can see takes the keyboard.
TEST_F(StartupTest, ActivationFocusesOnlyAnOverlayTheUserCanSee) {
  auto d = desktop();
  TaskRuntime tasks;
  App app(d->platform, tasks);
  configure_ops_log(ops_log_places(*d->folders));
  ASSERT_TRUE(d->shell->start({}));
  platform::WindowOptions options;
  options.label = "capture";
  options.visible = false;
  ASSERT_TRUE(d->shell->create_window(options));

  const auto state = [&] { return *d->shell->window_state("capture"); };
  activate_capture_window(app);
  EXPECT_FALSE(state().visible);
  EXPECT_FALSE(state().focused);

  ASSERT_TRUE(d->shell->set_invisible("capture", true));
  ASSERT_TRUE(d->shell->show("capture"));
  activate_capture_window(app);
  EXPECT_TRUE(state().invisible);
  EXPECT_FALSE(state().focused);

  ASSERT_TRUE(d->shell->set_invisible("capture", false));
  activate_capture_window(app);
  EXPECT_TRUE(state().focused);
  EXPECT_EQ(count_containing(log(), R"("event":"single-instance","action":"activate"})"), 3u);
}

TEST_F(StartupTest, ExitRequestsWithoutACodeAreRefused) {
  auto d = desktop();
  TaskRuntime tasks;
  App app(d->platform, tasks);
  configure_ops_log(ops_log_places(*d->folders));

  EXPECT_FALSE(on_exit_requested(app, std::nullopt));
  EXPECT_FALSE(app.quitting);
  EXPECT_TRUE(on_exit_requested(app, 0));
  EXPECT_TRUE(app.quitting);

  auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("event":"quit","stage":"exit-requested","blocked":true})"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("event":"quit","stage":"exit-requested","blocked":false,"code":0})"), std::string::npos);
}

class MainThreadTest : public ::testing::Test {
 protected:
  FakeDesktop desktop_;
  TaskRuntime tasks_;
  App app_{desktop_.platform, tasks_};
};

TEST_F(MainThreadTest, OnTheMainThreadWorkRunsAtOnce) {
  app_.main_thread_id.set(std::this_thread::get_id());
  auto value = run_on_main_and_wait(app_, [] { return 7; });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
  EXPECT_EQ(desktop_.main_loop->pending(), 0u);
}

TEST_F(MainThreadTest, FromAnotherThreadWorkRunsOnTheLoopAndItsValueComesBack) {
  app_.main_thread_id.set(std::this_thread::get_id());
  std::optional<Result<std::string>> reply;
  std::thread worker([&] { reply = run_on_main_and_wait(app_, [] { return std::string("done"); }); });
  while (desktop_.main_loop->pending() == 0) std::this_thread::yield();
  desktop_.main_loop->pump();
  worker.join();
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ(**reply, "done");
}

TEST_F(MainThreadTest, WorkThatPanicsOrNeverRunsGivesTheChannelErrors) {
  app_.main_thread_id.set(std::this_thread::get_id());
  set_panic_hook([](const PanicInfo&) {});
  std::optional<Result<int>> panicked;
  std::thread worker([&] { panicked = run_on_main_and_wait(app_, []() -> int { panic("work failed"); }); });
  while (desktop_.main_loop->pending() == 0) std::this_thread::yield();
  desktop_.main_loop->pump();
  worker.join();
  set_panic_hook(nullptr);
  ASSERT_TRUE(panicked && !*panicked);
  EXPECT_EQ(panicked->error(), kReplyDropped);

  // Nobody pumps the loop: the wait gives up after its 3 s.
  std::optional<Result<int>> late;
  std::thread waiter([&] { late = run_on_main_and_wait(app_, [] { return 1; }); });
  waiter.join();
  ASSERT_TRUE(late && !*late);
  EXPECT_EQ(late->error(), kTimedOutWaiting);
}

}  // namespace
}  // namespace tovenix::core
