#include "base/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace tovenix {
namespace {

int nice_of(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// The lowered priority must stay with the thread that asked: the encoder's threads, and the thread
// that started the helper, keep theirs.
TEST(ThreadPriority, LowersTheCallingThreadAlone) {
  const pid_t caller = gettid();
  const int before = nice_of(caller);
  if (before + 3 > 19) GTEST_SKIP() << "this test already runs at the lowest priority";
  int helper_before = 0, helper_after = 0;
  bool lowered = false;
  std::thread helper([&] {
    helper_before = nice_of(gettid());
    lowered = lower_current_thread_priority(3);
    helper_after = nice_of(gettid());
  });
  helper.join();
  EXPECT_TRUE(lowered);
  EXPECT_EQ(helper_after, helper_before + 3);
  EXPECT_EQ(nice_of(caller), before);
}

}  // namespace
}  // namespace tovenix
