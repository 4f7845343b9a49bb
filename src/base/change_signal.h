#pragma once
// Bounded waits on a condition that the thread changing it signals, instead of a poll: who changes
// what a waiter looks at calls notify() afterwards, and the waiter reads its condition again then.
//
// notify() takes the waiters' lock, so a change made just before it is never missed: a waiter either
// read the condition after the change, or is already waiting when the notice comes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tovenix {

class ChangeSignal {
 public:
  using Clock = std::chrono::steady_clock;

  void notify() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
  }

  // Waits until `done()` holds or `deadline` passes; answers `done()` as it was last read.
  template <class Done>
  bool wait_until(Clock::time_point deadline, Done done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, done);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// A flag that says a piece of work runs (a thread, a queued check), read and set as an atomic; a
// waiter can wait for it to be lowered.
class RunningFlag {
 public:
  bool load() const { return value_.load(); }
  void store(bool on) {
    value_.store(on);
    if (!on) lowered_.notify();
  }
  bool exchange(bool on) {
    const bool was = value_.exchange(on);
    if (!on) lowered_.notify();
    return was;
  }
  // True once the flag is down; false when it was still up at `deadline`.
  bool wait_lowered_until(ChangeSignal::Clock::time_point deadline) {
    return lowered_.wait_until(deadline, [this] { return !value_.load(); });
  }

 private:
  std::atomic<bool> value_{false};
  ChangeSignal lowered_;
};

// A count of pieces of work under way, with a wait for none.
class RunningCount {
 public:
  void add() { count_.fetch_add(1); }
  void remove() {
    if (count_.fetch_sub(1) == 1) none_.notify();
  }
  std::uint32_t load() const { return count_.load(); }
  // True once none runs; false when some still ran at `deadline`.
  bool wait_none_until(ChangeSignal::Clock::time_point deadline) {
    return none_.wait_until(deadline, [this] { return count_.load() == 0; });
  }

 private:
  std::atomic<std::uint32_t> count_{0};
  ChangeSignal none_;
};

}  // namespace tovenix
