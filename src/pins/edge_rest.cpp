#include "pins/edge_rest.h"

#include <utility>

namespace tovenix::pins {

Status EdgeRest::begin(platform::PointerMotion& motion, std::function<bool(platform::ScreenPoint)> wanted,
                       std::function<void()> wake) {
  end();
  auto rest = std::make_shared<Rest>();
  rest->wanted = std::move(wanted);
  rest->wake = std::move(wake);
  {
    // Stirred from now on, before the watch runs: a change of the pins meanwhile is not lost.
    std::lock_guard lock(mutex_);
    rest_ = rest;
  }
  auto watch = motion.watch_pointer([rest](platform::ScreenPoint at) {
    if (!rest->woken.load() && rest->wanted(at)) rest->fire();
  });
  std::lock_guard lock(mutex_);
  if (!watch) {
    rest_.reset();
    // A stir that came first has already woken the watcher; it must not be woken a second way.
    if (rest->woken.exchange(true)) return {};
    return fail(watch.error());
  }
  watch_ = std::move(*watch);
  return {};
}

void EdgeRest::stir() {
  std::shared_ptr<Rest> rest;
  {
    std::lock_guard lock(mutex_);
    rest = rest_;
  }
  if (rest) rest->fire();
}

void EdgeRest::end() {
  std::shared_ptr<Rest> rest;
  std::unique_ptr<platform::PointerWatch> watch;
  {
    std::lock_guard lock(mutex_);
    rest = std::exchange(rest_, nullptr);
    watch = std::move(watch_);
  }
  if (rest) rest->woken.store(true);
  // Outside the lock: ending the watch waits for a call in progress.
  watch.reset();
}

}  // namespace tovenix::pins
