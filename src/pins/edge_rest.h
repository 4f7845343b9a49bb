#pragma once
// The edge watcher at rest. While no companion shows or waits and the pointer is away from every pin,
// the tick has nothing to do, and on a desktop of many web views every main-loop wake-up costs a pass
// over all their event sources. So the tick stops, and a watch of the pointer's movements stands in
// for it: the watcher is woken, once, when a movement brings the pointer where the tick has work or
// when the pins change. While the pointer rests too, nothing of ours runs.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "base/result.h"
#include "platform/pointer_motion.h"

namespace tovenix::pins {

class EdgeRest {
 public:
  EdgeRest() = default;
  EdgeRest(const EdgeRest&) = delete;
  EdgeRest& operator=(const EdgeRest&) = delete;
  ~EdgeRest() { end(); }

  // Ends a rest still running, then begins one: `wake` is called once, as soon as `wanted` says yes to
  // a place of the pointer (on the watch's thread) or stir() is called (on the caller's thread). Fails
  // when the pointer's movements cannot be watched and no wake was called: no rest then stands. Call
  // begin and end from one thread.
  Status begin(platform::PointerMotion& motion, std::function<bool(platform::ScreenPoint)> wanted,
               std::function<void()> wake);
  // Wakes the watcher if it rests. Any thread.
  void stir();
  // Ends the rest without waking; once it returns `wanted` runs no more. Not from `wanted` or `wake`.
  void end();

 private:
  struct Rest {
    std::function<bool(platform::ScreenPoint)> wanted;
    std::function<void()> wake;
    std::atomic<bool> woken{false};
    void fire() {
      if (!woken.exchange(true)) wake();
    }
  };

  std::mutex mutex_;
  std::shared_ptr<Rest> rest_;                      // under mutex_
  std::unique_ptr<platform::PointerWatch> watch_;  // under mutex_
};

}  // namespace tovenix::pins
