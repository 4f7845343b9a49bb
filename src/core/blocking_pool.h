#pragma once
// Running one blocking step of an asynchronous command on the task runtime's blocking pool, and waiting
// for its value.

#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "base/task_runtime.h"
#include "core/main_thread.h"

namespace tovenix::core {

// Runs `step` on the blocking pool and waits for its value. A step that ends without one (it panicked)
// fails with the channel's text rather than leaving the caller waiting.
template <class F>
auto run_on_blocking_pool(TaskRuntime& tasks, F step) -> Result<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  tasks.spawn_blocking([promise, step = std::move(step)]() mutable { promise->set_value(step()); });
  promise.reset();  // only the step may answer now
  return recv_timeout(answer, std::chrono::milliseconds::max());
}

}  // namespace tovenix::core
