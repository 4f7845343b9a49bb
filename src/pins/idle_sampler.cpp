/*
 * Runs one polling thread per look-out: start() launches it, the loop sleeps on the condition
 * variable between looks, and stop() sets the flag, notifies and joins.
 */
#include "pins/idle_sampler.h"

#include <utility>

namespace tovenix::pins {

IdleSampler::~IdleSampler() { stop(); }

void IdleSampler::start(std::chrono::milliseconds period, std::function<bool()> changed, std::function<void()> wake) {
  stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  auto body = [this, period, changed = std::move(changed), wake]() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopped_.wait_for(lock, period, [this] { return stopping_; })) return;
      lock.unlock();
      const bool go = changed();
      lock.lock();
      if (!go) continue;
      // stop() can set the flag while `changed` runs unlocked; looking again here keeps `wake`
      // from following it.
      if (stopping_) return;
      lock.unlock();
      wake();
      return;
    }
  };
  auto started = spawn_thread(std::move(body));
  if (!started) return wake();
  thread_ = std::move(*started);
}

void IdleSampler::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) (void)thread_.join();
}

}  // namespace tovenix::pins
