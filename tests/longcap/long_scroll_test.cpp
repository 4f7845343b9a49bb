// Switching the scroll-hole pass-through of a long capture on and off, with the long capture's main-thread
// jobs as doubles: the state, the one poll thread and where the jobs run.
#include "longcap/long_scroll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/dispatch_support.h"

namespace tovenix::longcap {
namespace {

using core::App;
using core::testing::expect_error;
using core::testing::expect_json;

class LongScroll : public core::testing::DispatchTest {
 protected:
  LongScroll() {
    EXPECT_TRUE(registry_.add("set_long_scroll", &set_long_scroll));
    reset();
    services_.apply_long_scroll_pass_on_main = [this](App&) {
      EXPECT_EQ(std::this_thread::get_id(), main_thread_);
      applied.fetch_add(1);
    };
    services_.clear_long_scroll_pass_on_main = [this](App&) {
      EXPECT_EQ(std::this_thread::get_id(), main_thread_);
      cleared.fetch_add(1);
      app_.data.longcap.scroll.pass.set(std::nullopt);
    };
  }
  ~LongScroll() override {
    app_.data.longcap.scroll.pass.set(std::nullopt);
    EXPECT_TRUE(wait_until([this] { return !app_.data.longcap.scroll.poll_running.load(); }));
    // A check the poll queued last is run (or dropped) before the application goes.
    desktop_.main_loop->pump();
    reset();
  }
  void reset() {
    LongScrollState& state = app_.data.longcap.scroll;
    state.pass.set(std::nullopt);
    state.pass_pending.store(false);
  }
  // Pumps the main loop until `done` holds, for at most 5 s.
  template <class F>
  bool wait_until(F done) {
    for (int i = 0; i < 500; ++i) {
      desktop_.main_loop->pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::thread::id main_thread_ = std::this_thread::get_id();
  std::atomic<int> applied{0};
  std::atomic<int> cleared{0};
};

TEST_F(LongScroll, IsNotAvailableWithoutTheLongCaptureJobs) {
  services_.apply_long_scroll_pass_on_main = nullptr;
  expect_error(call("set_long_scroll", R"({"on":true,"hole":[0,0,10,10]})"),
               "set_long_scroll is not available in this build: the long capture subsystem is not built yet.");
  EXPECT_FALSE(app_.data.longcap.scroll.pass.get());
}

TEST_F(LongScroll, OnWithAHoleInstallsTheStateAndStartsOnePoll) {
  const auto polls_before = app_.data.longcap.scroll.polls_started.load();
  expect_json(call("set_long_scroll", R"({"on":true,"hole":{"x":1,"y":2,"width":30,"height":40},"chrome":[[0,0,5,5]]})"),
              "null");
  auto pass = app_.data.longcap.scroll.pass.get();
  ASSERT_TRUE(pass);
  EXPECT_EQ(pass->hole, (StageRect{1, 2, 30, 40}));
  EXPECT_EQ(pass->chrome, (std::vector<StageRect>{{0, 0, 5, 5}}));
  EXPECT_EQ(pass->through, LongScrollPass::Through::Unknown);
  EXPECT_EQ(applied.load(), 1);  // applied at once, on the main thread

  expect_json(call("set_long_scroll", R"({"on":true,"hole":[5,5,10,10]})"), "null");
  EXPECT_EQ(app_.data.longcap.scroll.pass.get()->hole, (StageRect{5, 5, 10, 10}));
  EXPECT_TRUE(app_.data.longcap.scroll.pass.get()->chrome.empty());
  EXPECT_EQ(app_.data.longcap.scroll.polls_started.load(), polls_before + 1);

  // The poll keeps queueing checks on the main thread while the state exists.
  EXPECT_TRUE(wait_until([&] { return applied.load() >= 5; }));

  expect_json(call("set_long_scroll", R"({"on":false})"), "null");
  EXPECT_EQ(cleared.load(), 1);
  EXPECT_FALSE(app_.data.longcap.scroll.pass.get());
  EXPECT_TRUE(wait_until([this] { return !app_.data.longcap.scroll.poll_running.load(); }));
}

TEST_F(LongScroll, OnWithoutAHoleSwitchesOff) {
  expect_json(call("set_long_scroll", R"({"on":true,"chrome":null})"), "null");
  EXPECT_EQ(cleared.load(), 1);
  EXPECT_EQ(applied.load(), 0);
  EXPECT_FALSE(app_.data.longcap.scroll.poll_running.load());
}

TEST(LongScrollState, ThePollEndsOnlyWhenNoStateIsLeft) {
  LongScrollState state;
  state.poll_running.store(true);
  state.pass.set(LongScrollPass{});
  EXPECT_TRUE(state.poll_continues());
  EXPECT_TRUE(state.poll_running.load());

  state.pass.set(std::nullopt);
  EXPECT_FALSE(state.poll_continues());
  EXPECT_FALSE(state.poll_running.load());  // so the next switch-on starts a poll
}

// Switching on and off quickly while the poll runs must never leave a state without a poll.
TEST_F(LongScroll, RapidSwitchingNeverLosesThePoll) {
  for (int i = 0; i < 300; ++i) {
    expect_json(call("set_long_scroll", R"({"on":true,"hole":[0,0,10,10]})"), "null");
    expect_json(call("set_long_scroll", R"({"on":false})"), "null");
    if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  expect_json(call("set_long_scroll", R"({"on":true,"hole":[0,0,10,10]})"), "null");
  int after_switch_on = applied.load();
  EXPECT_TRUE(wait_until([&] { return applied.load() >= after_switch_on + 3; }));
  EXPECT_TRUE(app_.data.longcap.scroll.poll_running.load());
}

}  // namespace
}  // namespace tovenix::longcap
