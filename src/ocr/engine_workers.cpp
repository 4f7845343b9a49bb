#include "ocr/engine_workers.h"

#include <algorithm>

#include "base/panic.h"

namespace tovenix::ocr {
namespace {
// The engine's recognition recurses deeply in places; these threads get the stack a main thread has.
constexpr std::size_t kEngineStackSize = 8u * 1024 * 1024;
}  // namespace

EngineWorkers::EngineWorkers(std::size_t threads)
    : caches_(std::max<std::size_t>(threads, 1)), cache_busy_(caches_.size(), false) {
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

void EngineWorkers::work_loop() {
  for (;;) {
    Job job;
    std::size_t cache = 0;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      // There are as many sets as threads, so one is free whenever a thread takes a job.
      while (cache_busy_[cache]) ++cache;
      cache_busy_[cache] = true;
    }
    // A job that throws is reported and drops its promise, which its waiter reads as a lost job; the
    // thread goes on with the next one.
    Handover handover;
    run_guarded([&] { handover = job(caches_[cache]); });
    {
      std::lock_guard lock(mutex_);
      cache_busy_[cache] = false;
    }
    if (handover) handover();
  }
}

std::size_t engine_thread_count(unsigned cores) { return std::clamp<std::size_t>(cores, 1, 4); }

unsigned engine_helper_threads() { return 1; }

}  // namespace tovenix::ocr
