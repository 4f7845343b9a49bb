#pragma once
// A light watch for a loop that has nothing to do for now: a thread of its own looks every period
// whether something has changed and, once it has, calls `wake` a single time and ends. The loop it
// stands in for stops waking the main thread meanwhile; on a desktop with many web views every
// main-loop wake-up costs the program a pass over all their event sources.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/thread.h"

namespace tovenix::pins {

class IdleSampler {
 public:
  IdleSampler() = default;
  IdleSampler(const IdleSampler&) = delete;
  IdleSampler& operator=(const IdleSampler&) = delete;
  // Stops the look-out and waits for its thread.
  ~IdleSampler();

  // Ends a look-out still running, then starts one that asks `changed` every `period` (on its own
  // thread) and calls `wake` once it says yes. When no thread can be started, `wake` runs at once.
  void start(std::chrono::milliseconds period, std::function<bool()> changed, std::function<void()> wake);
  // Ends the look-out, if any, without waking; returns once its thread has ended.
  void stop();

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;  // under mutex_
  Thread thread_;
};

}  // namespace tovenix::pins
