// A bounded wait ends when the thread that changes its condition says so, not at the next poll; and at
// its deadline when nobody does.
//
// A wait told nothing also ends, at its deadline, with its condition read once more; so each told wait
// here starts its change only once the waiter sleeps, and must end long before its deadline.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/change_signal.h"
#include "base/thread.h"

namespace tovenix {
namespace {

using namespace std::chrono_literals;
using Clock = ChangeSignal::Clock;

// Far beyond what a loaded machine takes to wake a waiter: a wait that ends before it was woken.
constexpr auto kGenerous = 30s;

// Whether the thread `tid` of this process sleeps in the kernel; false once it has ended.
bool sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::stringstream text;
  text << stat.rdbuf();
  // "<tid> (<name>) <state> ...": the name may hold spaces and parentheses, the state follows the last.
  const std::string line = text.str();
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] == 'S';
}

struct Ended {
  bool answer = false;
  Clock::duration took{};
};

// Runs `wait` on a thread of its own and, once that thread sleeps, runs `change` here. Nothing in the
// wait can sleep before the wait itself (its lock is free until `change` notifies), so the change comes
// while the waiter waits, and only the notice can end the wait before its deadline.
template <class Wait, class Change>
Ended told_while_waiting(Wait wait, Change change) {
  std::atomic<pid_t> waiter{0};
  std::atomic<bool> done{false};
  Ended ended;
  // A thread as the program makes them (its stack size), so the stacks it leaves behind for reuse are too.
  auto thread = spawn_thread([&] {
    waiter.store(gettid());
    const Clock::time_point start = Clock::now();
    ended.answer = wait(start + kGenerous);
    ended.took = Clock::now() - start;
    done.store(true);
  });
  if (!thread) {
    ADD_FAILURE() << thread.error();
    return ended;
  }
  while (!done.load() && (waiter.load() == 0 || !sleeping(waiter.load()))) std::this_thread::yield();
  change();
  EXPECT_TRUE(thread->join());
  return ended;
}

// A told wait answers its condition and ends long before its deadline; one that ran to its deadline
// was never woken.
void expect_ended_when_told(const Ended& ended) {
  EXPECT_TRUE(ended.answer);
  EXPECT_LT(ended.took, kGenerous / 2) << "the wait ran to its deadline: the change was never told";
}

TEST(ChangeSignal, AFlagLoweredOnAnotherThreadEndsTheWait) {
  RunningFlag flag;
  flag.store(true);
  const auto wait = [&](Clock::time_point deadline) { return flag.wait_lowered_until(deadline); };
  expect_ended_when_told(told_while_waiting(wait, [&] { flag.store(false); }));
  // Lowered by an exchange as well; a flag that is down answers at once.
  flag.store(true);
  expect_ended_when_told(told_while_waiting(wait, [&] { EXPECT_TRUE(flag.exchange(false)); }));
  EXPECT_TRUE(flag.wait_lowered_until(Clock::now()));
}

TEST(ChangeSignal, AFlagLeftUpEndsTheWaitAtItsDeadline) {
  RunningFlag flag;
  flag.store(true);
  const auto deadline = Clock::now() + 50ms;
  EXPECT_FALSE(flag.wait_lowered_until(deadline));
  EXPECT_GE(Clock::now(), deadline);
}

TEST(ChangeSignal, ACountWaitsForTheLastPieceOfWork) {
  RunningCount count;
  count.add();
  count.add();
  const auto wait = [&](Clock::time_point deadline) { return count.wait_none_until(deadline); };
  expect_ended_when_told(told_while_waiting(wait, [&] {
    count.remove();
    count.remove();
  }));
  EXPECT_EQ(count.load(), 0u);
  count.add();
  EXPECT_FALSE(count.wait_none_until(Clock::now() + 20ms));
}

TEST(ChangeSignal, AWaiterReadsItsConditionAgainWhenTold) {
  ChangeSignal signal;
  std::atomic<int> value{0};
  const auto wait = [&](Clock::time_point deadline) {
    return signal.wait_until(deadline, [&] { return value.load() == 2; });
  };
  expect_ended_when_told(told_while_waiting(wait, [&] {
    value.store(1);
    signal.notify();
    value.store(2);
    signal.notify();
  }));
}

}  // namespace
}  // namespace tovenix
