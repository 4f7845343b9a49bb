// A bounded wait ends when the thread that changes its condition says so, not at the next poll; and at
// its deadline when nobody does.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/change_signal.h"

namespace tovenix {
namespace {

using namespace std::chrono_literals;
using Clock = ChangeSignal::Clock;

// Far beyond what a loaded machine takes to wake a waiter: a wait that ends before it was woken.
constexpr auto kGenerous = 30s;

TEST(ChangeSignal, AFlagLoweredOnAnotherThreadEndsTheWait) {
  RunningFlag flag;
  flag.store(true);
  std::thread worker([&] { flag.store(false); });
  EXPECT_TRUE(flag.wait_lowered_until(Clock::now() + kGenerous));
  worker.join();
  // Lowered by an exchange as well; a flag that is down answers at once.
  flag.store(true);
  std::thread swapper([&] { EXPECT_TRUE(flag.exchange(false)); });
  EXPECT_TRUE(flag.wait_lowered_until(Clock::now() + kGenerous));
  swapper.join();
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
  std::thread worker([&] {
    count.remove();
    count.remove();
  });
  EXPECT_TRUE(count.wait_none_until(Clock::now() + kGenerous));
  EXPECT_EQ(count.load(), 0u);
  worker.join();
  count.add();
  EXPECT_FALSE(count.wait_none_until(Clock::now() + 20ms));
}

TEST(ChangeSignal, AWaiterReadsItsConditionAgainWhenTold) {
  ChangeSignal signal;
  std::atomic<int> value{0};
  std::thread worker([&] {
    value.store(1);
    signal.notify();
    value.store(2);
    signal.notify();
  });
  EXPECT_TRUE(signal.wait_until(Clock::now() + kGenerous, [&] { return value.load() == 2; }));
  worker.join();
}

}  // namespace
}  // namespace tovenix
