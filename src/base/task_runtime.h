#pragma once
// The asynchronous task runtime: a fixed set of workers for command tasks, and a blocking pool that
// grows on demand for steps that wait (encoding, file and clipboard work, recognition). Each task runs
// inside a panic boundary, so a task that throws is reported and the worker carries on.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <source_location>
#include <vector>

#include "base/thread.h"

namespace tovenix {

class TaskRuntime {
 public:
  using Task = std::function<void()>;

  // `workers` is raised to at least 2; the blocking pool holds at most `max_blocking` threads.
  explicit TaskRuntime(std::size_t workers = 0, std::size_t max_blocking = 64);
  ~TaskRuntime();  // finishes queued tasks, then joins every thread
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(Task task, std::source_location where = std::source_location::current());
  void spawn_blocking(Task task, std::source_location where = std::source_location::current());

  std::size_t worker_count() const { return worker_threads_.size(); }

 private:
  struct Queued {
    Task task;
    std::source_location where;
  };
  struct Pool {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Queued> queue;
    std::size_t idle = 0;
    std::size_t threads = 0;
    bool stopping = false;
    std::condition_variable drained;  // signalled when the last thread of the pool ends
  };

  static void work_loop(Pool& pool, bool exit_when_idle);
  void grow_blocking_pool_locked();

  Pool workers_;
  Pool blocking_;
  std::size_t max_blocking_;
  std::vector<Thread> worker_threads_;  // blocking threads are detached; the destructor waits for `drained`
};

}  // namespace tovenix
