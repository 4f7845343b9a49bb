/*
 * Runs queued tasks on two pools that share one loop, work_loop, and differ in how their threads
 * start and end. Workers are started up front and stay until shutdown, while blocking threads are
 * added by spawn_blocking and leave after an idle spell. Each pool's mutex guards its queue,
 * counters and stopping flag, and is released while a task runs.
 */
#include "base/task_runtime.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/panic.h"

namespace tovenix {
namespace {
// An idle blocking thread lingers this long for more work before it ends.
constexpr auto kBlockingIdleTime = std::chrono::seconds(10);
}  // namespace

TaskRuntime::TaskRuntime(std::size_t workers, std::size_t max_blocking)
    : max_blocking_(std::max<std::size_t>(max_blocking, 1)) {
  // With workers = 0, a 16-core machine gets 8 threads and a single core gets 2; a request for 12
  // gives 12. An unknown core count is reported as 0, so the 2 applies.
  std::size_t count = std::max<std::size_t>({workers, 2, std::min(std::thread::hardware_concurrency(), 8u)});
  workers_.threads = count;
  for (std::size_t i = 0; i < count; ++i) {
    auto thread = spawn_thread([this] { work_loop(workers_, false); });
    if (!thread) panic("failed to spawn thread");
    worker_threads_.push_back(std::move(*thread));
  }
}

TaskRuntime::~TaskRuntime() {
  for (Pool* pool : {&workers_, &blocking_}) {
    std::lock_guard lock(pool->mutex);
    pool->stopping = true;
    pool->ready.notify_all();
  }
  // Workers are joined before the blocking pool is waited for, since their last tasks may still
  // queue blocking work.
  for (auto& t : worker_threads_) t.join();
  std::unique_lock lock(blocking_.mutex);
  blocking_.drained.wait(lock, [&] { return blocking_.threads == 0; });
}

void TaskRuntime::spawn(Task task, std::source_location where) {
  std::lock_guard lock(workers_.mutex);
  workers_.queue.push_back({std::move(task), where});
  workers_.ready.notify_one();
}

void TaskRuntime::spawn_blocking(Task task, std::source_location where) {
  std::lock_guard lock(blocking_.mutex);
  blocking_.queue.push_back({std::move(task), where});
  // Idle threads are compared with the queue length, not with zero, because a notified thread
  // counts as idle until it wakes: with one idle thread and two queued tasks, a second thread is
  // started.
  if (blocking_.idle < blocking_.queue.size() && blocking_.threads < max_blocking_) grow_blocking_pool_locked();
  blocking_.ready.notify_one();
}

void TaskRuntime::grow_blocking_pool_locked() {
  auto thread = spawn_thread([this] { work_loop(blocking_, true); });
  if (!thread) return;  // the queued task waits for a thread that is already there
  // The caller holds the pool's mutex, so the new thread cannot reach its own decrement before it
  // is counted here.
  ++blocking_.threads;
  thread->detach();
}

void TaskRuntime::work_loop(Pool& pool, bool exit_when_idle) {
  std::unique_lock lock(pool.mutex);
  for (;;) {
    ++pool.idle;
    bool woke = pool.ready.wait_for(lock, kBlockingIdleTime, [&] { return pool.stopping || !pool.queue.empty(); });
    --pool.idle;
    if (pool.queue.empty()) {
      // Stopping is looked at only once the queue is empty, so queued tasks still run; a worker
      // whose wait times out just waits again.
      if (pool.stopping || (!woke && exit_when_idle)) break;
      continue;
    }
    Queued next = std::move(pool.queue.front());
    pool.queue.pop_front();
    lock.unlock();
    run_guarded(next.task, next.where);
    lock.lock();
  }
  if (--pool.threads == 0) pool.drained.notify_all();
}

}  // namespace tovenix
