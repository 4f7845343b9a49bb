/*
 * Tests spawned threads and the task runtime: stack sizes, how an exception leaving a thread is
 * reported through the panic hook, and that failing or blocking tasks do not stop others. Tests
 * that expect a failure install a recorder first and read its reports after joining the thread.
 */
#include "base/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/panic.h"
#include "base/task_runtime.h"

namespace tovenix {
namespace {

// Collects panic reports for the duration of a test.
class PanicRecorder {
 public:
  // The hook keeps a pointer to this recorder and runs on the failing thread, hence the mutex; a
  // thread that may panic must be joined before the recorder goes.
  PanicRecorder() {
    set_panic_hook([this](const PanicInfo& info) {
      std::lock_guard lock(mutex_);
      reports_.push_back(info);
    });
  }
  ~PanicRecorder() { set_panic_hook(nullptr); }
  std::vector<PanicInfo> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<PanicInfo> reports_;
};

std::size_t current_stack_size() {
  pthread_attr_t attr;
  // Reads the attributes of the running thread itself, so the size is what it really got rather
  // than what was asked for.
  pthread_getattr_np(pthread_self(), &attr);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(Thread, RunsWithTheRequestedStackSize) {
  for (std::size_t wanted : {kDefaultStackSize, kStartupStackSize}) {
    std::size_t seen = 0;
    auto thread = spawn_thread([&] { seen = current_stack_size(); }, wanted);
    ASSERT_TRUE(thread);
    EXPECT_TRUE(thread->join());
    EXPECT_GE(seen, wanted);
    // The 64 KiB margin allows for rounding up but still catches a request that was ignored in
    // favour of a much larger stack.
    EXPECT_LT(seen, wanted + 64 * 1024);
  }
}

TEST(Thread, APanicIsReportedWithItsLocationAndEndsOnlyThatThread) {
  PanicRecorder recorder;
  auto thread = spawn_thread([] { panic("thread failed"); });
  ASSERT_TRUE(thread);
  EXPECT_FALSE(thread->join());
  auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "thread failed");
  // The recorded place is the caller of panic(), not the file that implements it.
  EXPECT_NE(reports[0].file.find("thread_test.cpp"), std::string::npos);
  EXPECT_GT(reports[0].line, 0u);
}

TEST(Thread, ANonTextFailureHasNoMessage) {
  PanicRecorder recorder;
  // An int carries no text, so the failure must still be reported, but with an empty message.
  auto thread = spawn_thread([] { throw 42; });
  ASSERT_TRUE(thread);
  thread->join();
  ASSERT_EQ(recorder.reports().size(), 1u);
  EXPECT_FALSE(recorder.reports()[0].message.has_value());
}

TEST(TaskRuntime, HasAtLeastTwoWorkersAndSurvivesAThrowingTask) {
  PanicRecorder recorder;
  TaskRuntime runtime(1);
  // One worker was requested; the runtime raises that to at least two.
  EXPECT_GE(runtime.worker_count(), 2u);
  runtime.spawn([] { throw std::runtime_error("task failed"); });
  std::promise<int> after;
  runtime.spawn([&] { after.set_value(5); });
  auto reply = after.get_future();
  // The bounded wait turns a worker lost to the throwing task into a failure instead of a hang.
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(reply.get(), 5);
}

TEST(TaskRuntime, BlockingTasksDoNotStarveEachOther) {
  TaskRuntime runtime;
  // Every task waits for all the others: this only finishes when each one has a thread of its own.
  constexpr int kTasks = 12;
  std::atomic<int> arrived{0};
  std::promise<void> all;
  for (int i = 0; i < kTasks; ++i) {
    runtime.spawn_blocking([&] {
      // The increment yields kTasks for exactly one task, so the promise is set once; a second
      // set_value would throw.
      if (++arrived == kTasks) all.set_value();
      while (arrived < kTasks) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  EXPECT_EQ(all.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace tovenix
