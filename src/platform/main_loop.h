#pragma once
// The main thread's event loop: posting work to it from any thread, one-shot timers, the clock, and
// the session's request to end the program.

#include <chrono>
#include <functional>

#include "base/result.h"

namespace tovenix::platform {

class MainLoop {
 public:
  using Work = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  virtual ~MainLoop() = default;

  // Queues `work` to run on the main thread; safe from any thread. Work runs inside a panic boundary.
  virtual Status post(Work work) = 0;
  // Queues `work` to run on the main thread once `delay` has passed.
  virtual Status post_after(std::chrono::milliseconds delay, Work work) = 0;

  // Runs the loop on the calling thread until `quit`; returns the code given to `quit`.
  virtual int run() = 0;
  virtual void quit(int code) = 0;

  // `handler` runs on the main thread when the session asks the program to end (SIGTERM, SIGINT).
  virtual void on_termination_request(Work handler) = 0;

  virtual Clock::time_point now() const = 0;
};

}  // namespace tovenix::platform
