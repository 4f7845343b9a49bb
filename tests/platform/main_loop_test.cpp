// The main loop's behaviour, the same for the in-memory loop and the GLib loop.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.h"
#include "base/thread.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/glib_main_loop.h"

namespace tovenix::platform {
namespace {

using std::chrono::milliseconds;

// A loop that never ends would hang the suite: every run gets a late quit with this code, which
// a passing test never reaches.
constexpr int kWatchdogCode = -99;
// Far beyond the longest delay the tests count on (50 ms), so it comes due only when the expected
// quit did not happen.
constexpr milliseconds kWatchdog{5000};

struct FakeLoopBackend {
  fake::FakeMainLoop loop;
  void request_termination(int) { loop.request_termination(); }
};

struct GlibLoopBackend {
  linux::GlibMainLoop loop;
  // SIGTERM and SIGINT end a process by default, so the loop must already be handling the signal
  // when this runs, or the whole test program dies.
  void request_termination(int signum) { std::raise(signum); }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeLoopBackend> ? "Fake" : "Glib";
  }
};

template <class Backend>
class MainLoopTest : public ::testing::Test {
 protected:
  // Handed out as the interface, so the typed tests can use only what both loops offer.
  MainLoop& loop() { return backend_.loop; }

  // The timer is not cancelled when the run ends early. Its work holds `this`, which stays valid
  // because the loop is a member of the same fixture.
  int run_with_watchdog() {
    EXPECT_TRUE(loop().post_after(kWatchdog, [this] { loop().quit(kWatchdogCode); }));
    return loop().run();
  }

  // Locked so that a loop running work on the wrong thread fails the expectations instead of
  // corrupting the list.
  void record(const std::string& name) {
    std::lock_guard lock(mutex_);
    events_.push_back(name);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  Backend backend_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

using Backends = ::testing::Types<FakeLoopBackend, GlibLoopBackend>;
TYPED_TEST_SUITE(MainLoopTest, Backends, BackendNames);

TYPED_TEST(MainLoopTest, PostedWorkRunsInOrderOnTheRunningThread) {
  // The test's own thread calls run(), so it is the one all work must run on.
  const auto runner = std::this_thread::get_id();
  std::atomic<bool> all_on_runner = true;
  auto note = [&](const std::string& name) {
    if (std::this_thread::get_id() != runner) all_on_runner = false;
    this->record(name);
  };
  ASSERT_TRUE(this->loop().post([&] {
    note("a");
    // Work posted while running goes behind what was already queued.
    ASSERT_TRUE(this->loop().post([&] {
      note("c");
      this->loop().quit(3);
    }));
  }));
  ASSERT_TRUE(this->loop().post([&] { note("b"); }));

  EXPECT_EQ(this->run_with_watchdog(), 3);
  // The queue starts as a, b; running a appends c behind b. Since c quits, a loop that ran nested
  // work at once would end with b unrecorded.
  EXPECT_EQ(this->events(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(all_on_runner);
}

TYPED_TEST(MainLoopTest, QuitEndsTheRunWithItsCodeAndLeavesLaterWorkForTheNextRun) {
  ASSERT_TRUE(this->loop().post([&] { this->loop().quit(42); }));
  ASSERT_TRUE(this->loop().post([&] { this->record("late"); }));
  // "late" is already queued when the quit is asked for, yet it must not slip into this run.
  EXPECT_EQ(this->loop().run(), 42);
  EXPECT_TRUE(this->events().empty());

  // Queued behind "late", so the second run records that first and only then ends with 7.
  ASSERT_TRUE(this->loop().post([&] { this->loop().quit(7); }));
  EXPECT_EQ(this->run_with_watchdog(), 7);
  EXPECT_EQ(this->events(), (std::vector<std::string>{"late"}));

  // A quit asked for before the loop runs is not lost.
  this->loop().quit(9);
  EXPECT_EQ(this->loop().run(), 9);
}

TYPED_TEST(MainLoopTest, TimersFireInDeadlineOrderOnceTheirDelayHasPassed) {
  MainLoop& loop = this->loop();
  // Taken before any timer is set, so the time measured from here can never be shorter than a
  // timer's own wait.
  const auto start = loop.now();
  std::vector<std::pair<std::string, milliseconds>> fired;
  auto timer = [&](const std::string& name, milliseconds delay) {
    // Name and delay are copied because this call's parameters are gone when the timer fires. A
    // failed ASSERT here leaves only the lambda, not the test.
    ASSERT_TRUE(loop.post_after(delay, [&, name, delay] {
      fired.emplace_back(name, delay);
      EXPECT_GE(loop.now() - start, delay) << name << " fired early";
    }));
  };
  timer("30ms", milliseconds(30));
  timer("10ms", milliseconds(10));
  timer("20ms", milliseconds(20));
  timer("30ms again", milliseconds(30));
  // A negative delay counts as due now: it fires ahead of "posted", which was queued after it. The
  // two 30 ms timers likewise keep the order they were set in.
  timer("negative", milliseconds(-5));
  ASSERT_TRUE(loop.post([&] { fired.emplace_back("posted", milliseconds(0)); }));
  ASSERT_TRUE(loop.post_after(milliseconds(40), [&] { loop.quit(0); }));

  EXPECT_EQ(this->run_with_watchdog(), 0);
  std::vector<std::string> order;
  for (const auto& [name, delay] : fired) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"negative", "posted", "10ms", "20ms", "30ms", "30ms again"}));
}

TYPED_TEST(MainLoopTest, AFarDeadlineDoesNotWrapAroundToNow) {
  bool fired = false;
  // Added to the current time of a nanosecond clock, this delay overflows. A wrapped deadline
  // would lie in the past and fire before the quit at 10 ms.
  ASSERT_TRUE(this->loop().post_after(milliseconds::max(), [&] { fired = true; }));
  ASSERT_TRUE(this->loop().post_after(milliseconds(10), [&] { this->loop().quit(1); }));
  EXPECT_EQ(this->run_with_watchdog(), 1);
  EXPECT_FALSE(fired);
}

TYPED_TEST(MainLoopTest, WorkPostedFromOtherThreadsRunsOnTheLoopThreadInEachThreadsOrder) {
  constexpr int kPerThread = 200;
  const auto runner = std::this_thread::get_id();
  // Needs no lock, since only work on the loop thread appends to it; the other threads just post.
  std::vector<int> seen[2];
  std::atomic<int> off_runner = 0;

  // Starting the threads from inside a piece of work makes their posts arrive while the loop is
  // running. The loop thread then waits in join(), so the 400 pieces pile up until this work
  // returns.
  ASSERT_TRUE(this->loop().post([&] {
    std::vector<Thread> posters;
    for (int t = 0; t < 2; ++t) {
      // `t` is copied because the for loop changes it while the thread runs.
      auto poster = spawn_thread([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          ASSERT_TRUE(this->loop().post([&, t, i] {
            if (std::this_thread::get_id() != runner) ++off_runner;
            seen[t].push_back(i);
          }));
        }
      });
      // A failure returns from this piece of work before the quit is posted; the watchdog then
      // ends the run.
      ASSERT_TRUE(poster);
      posters.push_back(std::move(*poster));
    }
    for (Thread& poster : posters) ASSERT_TRUE(poster.join());
    // Posted after both joins, so it stands behind all 400 pieces and none is left unrun when the
    // loop ends.
    ASSERT_TRUE(this->loop().post([&] { this->loop().quit(0); }));
  }));

  EXPECT_EQ(this->run_with_watchdog(), 0);
  EXPECT_EQ(off_runner, 0);
  // Only the order within one thread is promised; how the two threads' pieces interleave is left
  // open.
  for (const auto& values : seen) {
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(values[i], i);
  }
}

TYPED_TEST(MainLoopTest, TerminationRequestRunsTheHandlerOnTheLoop) {
  const auto runner = std::this_thread::get_id();
  bool on_runner = false;
  this->loop().on_termination_request([&] {
    on_runner = std::this_thread::get_id() == runner;
    this->loop().quit(0);
  });
  ASSERT_TRUE(this->loop().post([&] { this->backend_.request_termination(SIGTERM); }));
  // Zero can come only from the handler's quit; a request that got lost would end in the
  // watchdog's code.
  EXPECT_EQ(this->run_with_watchdog(), 0);
  EXPECT_TRUE(on_runner);
}

TYPED_TEST(MainLoopTest, APanickingPieceOfWorkIsReportedAndTheLoopGoesOn) {
  std::vector<std::string> reports;
  set_panic_hook([&](const PanicInfo& info) { reports.push_back(info.message.value_or("")); });
  ASSERT_TRUE(this->loop().post([] { throw std::runtime_error("work failed"); }));
  ASSERT_TRUE(this->loop().post([&] { this->loop().quit(1); }));
  // The code is kept and checked later, so that the hook, which refers to the local `reports`, is
  // removed as soon as the run is over.
  const int code = this->run_with_watchdog();
  set_panic_hook(nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(reports, (std::vector<std::string>{"work failed"}));
}

TYPED_TEST(MainLoopTest, EmptyWorkIsRefused) {
  // Work without a callable is turned away when posted, rather than failing later when the loop
  // would call it.
  EXPECT_FALSE(this->loop().post(MainLoop::Work{}));
  EXPECT_FALSE(this->loop().post_after(milliseconds(1), MainLoop::Work{}));
}

// ---- the GLib loop only: waking from the system's poll ----

TEST(GlibMainLoopTest, AnIdleLoopWakesForWorkPostedFromAnotherThread) {
  linux::GlibMainLoop loop;
  // These tests have no fixture, so each sets its own watchdog.
  ASSERT_TRUE(loop.post_after(kWatchdog, [&] { loop.quit(kWatchdogCode); }));
  auto poster = spawn_thread([&] {
    // Gives run() time to go to sleep in the poll, so the post has to wake it.
    std::this_thread::sleep_for(milliseconds(50));
    ASSERT_TRUE(loop.post([&] { loop.quit(5); }));
  });
  ASSERT_TRUE(poster);
  EXPECT_EQ(loop.run(), 5);
  EXPECT_TRUE(poster->join());
}

TEST(GlibMainLoopTest, AQuitFromAnotherThreadEndsAnIdleLoop) {
  linux::GlibMainLoop loop;
  ASSERT_TRUE(loop.post_after(kWatchdog, [&] { loop.quit(kWatchdogCode); }));
  auto quitter = spawn_thread([&] {
    std::this_thread::sleep_for(milliseconds(50));
    // No work is posted with it, so quit() itself must wake the sleeping loop.
    loop.quit(6);
  });
  ASSERT_TRUE(quitter);
  EXPECT_EQ(loop.run(), 6);
  EXPECT_TRUE(quitter->join());
}

TEST(GlibMainLoopTest, TimersThatFallDueTogetherStillFireInDeadlineOrder) {
  linux::GlibMainLoop loop;
  std::vector<std::string> fired;
  // Set before the 10 ms timer, so the order of setting and the order of deadlines disagree.
  ASSERT_TRUE(loop.post_after(milliseconds(20), [&] { fired.push_back("20ms"); }));
  ASSERT_TRUE(loop.post_after(milliseconds(10), [&] { fired.push_back("10ms"); }));
  // Keeps the loop busy past both deadlines, so they are due in the same turn.
  ASSERT_TRUE(loop.post([&] { std::this_thread::sleep_for(milliseconds(50)); }));
  // Also overdue once the 50 ms sleep ends, so both earlier timers must run ahead of it or `fired`
  // comes up short.
  ASSERT_TRUE(loop.post_after(milliseconds(30), [&] { loop.quit(0); }));
  EXPECT_EQ(loop.run(), 0);
  EXPECT_EQ(fired, (std::vector<std::string>{"10ms", "20ms"}));
}

TEST(GlibMainLoopTest, SigintAlsoAsksTheProgramToEnd) {
  linux::GlibMainLoop loop;
  loop.on_termination_request([&] { loop.quit(0); });
  ASSERT_TRUE(loop.post_after(kWatchdog, [&] { loop.quit(kWatchdogCode); }));
  // Raised from work, so the signal arrives while the loop runs and after the handler is set.
  ASSERT_TRUE(loop.post([] { std::raise(SIGINT); }));
  EXPECT_EQ(loop.run(), 0);
}

// ---- the in-memory loop only: driving it by hand ----

TEST(FakeMainLoopTest, AdvanceFiresEachTimerAtItsOwnDeadline) {
  fake::FakeMainLoop loop;
  const auto start = loop.now();
  std::vector<milliseconds> fired_at;
  auto at = [&] { fired_at.push_back(std::chrono::duration_cast<milliseconds>(loop.now() - start)); };
  ASSERT_TRUE(loop.post_after(milliseconds(20), at));
  ASSERT_TRUE(loop.post_after(milliseconds(10), [&] {
    at();
    // A timer set from a timer counts from the time it fires.
    ASSERT_TRUE(loop.post_after(milliseconds(5), at));
  }));
  ASSERT_TRUE(loop.post_after(milliseconds(30), at));

  // The clock stops at each deadline on the way: at 10 the first timer sets another for 15, then
  // 15 and 20 fire, and 30 stays pending. Jumping straight to 25 would log 25 for each and put the
  // nested timer at 30.
  loop.advance(milliseconds(25));
  EXPECT_EQ(fired_at, (std::vector<milliseconds>{milliseconds(10), milliseconds(15), milliseconds(20)}));
  // The clock ends at the time asked for, not at the last timer fired.
  EXPECT_EQ(loop.now() - start, milliseconds(25));
  EXPECT_EQ(loop.pending(), 1u);
}

TEST(FakeMainLoopTest, PumpRunsDueWorkIncludingWhatItPostsButNoTimers) {
  fake::FakeMainLoop loop;
  int ran = 0;
  ASSERT_TRUE(loop.post([&] {
    ++ran;
    ASSERT_TRUE(loop.post([&] { ++ran; }));
  }));
  // Pumping does not move the clock, so this stays pending; adding 100 would make a wrongly fired
  // timer stand out in `ran`.
  ASSERT_TRUE(loop.post_after(milliseconds(1), [&] { ran += 100; }));
  EXPECT_EQ(loop.pump(), 2u);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(loop.pending(), 1u);
}

TEST(FakeMainLoopTest, QuitIsKeptUntilRunReturnsIt) {
  fake::FakeMainLoop loop;
  ASSERT_TRUE(loop.post([&] { loop.quit(4); }));
  loop.pump();
  EXPECT_EQ(loop.quit_code(), 4);
  // Returning the code also clears it, so a later run does not end on an old quit.
  EXPECT_EQ(loop.run(), 4);
  EXPECT_EQ(loop.quit_code(), std::nullopt);
}

TEST(FakeMainLoopTest, RunReturnsMinusOneWhenNothingIsLeft) {
  fake::FakeMainLoop loop;
  int ran = 0;
  ASSERT_TRUE(loop.post_after(milliseconds(100), [&] { ++ran; }));
  // The run moves on to the 100 ms timer by itself, then gives -1 because the queue is empty and
  // no quit was asked for.
  EXPECT_EQ(loop.run(), -1);
  EXPECT_EQ(ran, 1);
}

TEST(FakeMainLoopTest, TerminationWithoutAHandlerQueuesNothing) {
  fake::FakeMainLoop loop;
  loop.request_termination();
  EXPECT_EQ(loop.pending(), 0u);
}

}  // namespace
}  // namespace tovenix::platform
