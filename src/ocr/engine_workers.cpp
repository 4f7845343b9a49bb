#include "ocr/engine_workers.h"

#include <algorithm>
#include <utility>

#include "base/panic.h"

namespace tovenix::ocr {
namespace {
// The engine's recognition recurses deeply in places; these threads get the stack a main thread has.
constexpr std::size_t kEngineStackSize = 8u * 1024 * 1024;
}  // namespace

EngineWorkers::EngineWorkers(std::size_t threads, std::chrono::milliseconds keep, std::function<void()> released)
    : keep_(keep), released_(std::move(released)), caches_(std::max<std::size_t>(threads, 1)), cache_busy_(caches_.size(), false) {
  for (std::size_t i = 0; i < caches_.size(); ++i) {
    auto thread = spawn_thread([this] { work_loop(); }, kEngineStackSize);
    if (!thread) panic("failed to spawn thread");
    threads_.push_back(std::move(*thread));
  }
}

EngineWorkers::~EngineWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (Thread& t : threads_) t.join();
}

void EngineWorkers::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

std::size_t EngineWorkers::loaded_sets() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(caches_, [](const EngineCache& c) { return !c.empty(); }));
}

bool EngineWorkers::engines_idle() const {
  return running_ == 0 && std::ranges::any_of(caches_, [](const EngineCache& c) { return !c.empty(); });
}

bool EngineWorkers::wait_for_job(std::unique_lock<std::mutex>& lock) {
  while (!stopping_ && queue_.empty()) {
    if (!engines_idle()) {
      // A running job wakes nobody when it ends: its own thread comes back here and keeps the time.
      ready_.wait(lock);
      continue;
    }
    const Clock::time_point due = last_done_ + keep_;
    if (Clock::now() < due) {
      ready_.wait_until(lock, due);
      continue;
    }
    // No job ran for `keep_`: the sets are taken out under the lock (a job that comes now loads fresh
    // engines) and destroyed outside it, which takes a while for models this size.
    std::vector<EngineCache> dropped;
    for (EngineCache& cache : caches_) dropped.push_back(std::exchange(cache, {}));
    lock.unlock();
    dropped.clear();
    if (released_) run_guarded(released_);
    lock.lock();
  }
  return !queue_.empty();
}

void EngineWorkers::work_loop() {
  for (;;) {
    Job job;
    std::size_t cache = 0;
    {
      std::unique_lock lock(mutex_);
      if (!wait_for_job(lock)) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      // There are as many sets as threads, so one is free whenever a thread takes a job.
      while (cache_busy_[cache]) ++cache;
      cache_busy_[cache] = true;
      ++running_;
    }
    // A job that throws is reported and drops its promise, which its waiter reads as a lost job; the
    // thread goes on with the next one.
    Handover handover;
    run_guarded([&] { handover = job(caches_[cache]); });
    {
      std::lock_guard lock(mutex_);
      cache_busy_[cache] = false;
      --running_;
      last_done_ = Clock::now();
    }
    if (handover) handover();
  }
}

std::size_t engine_thread_count(unsigned cores) { return std::clamp<std::size_t>(cores, 1, 4); }

unsigned engine_helper_threads() { return 1; }

}  // namespace tovenix::ocr
