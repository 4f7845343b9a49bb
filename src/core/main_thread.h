#pragma once
// Getting work onto the main thread, where every window, tray and shell call must run.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "base/result.h"
#include "core/app.h"

namespace tovenix::core {

inline constexpr std::chrono::seconds kMainThreadWait{3};

inline constexpr const char* kTimedOutWaiting = "timed out waiting on channel";
inline constexpr const char* kReplyDropped = "channel is empty and sending half is closed";

// Runs `work` at once on the main thread, else posts it. The error is the posting error's text.
Status run_on_main(App& app, std::function<void()> work);

// Waits for a future until now + timeout; a deadline beyond the clock's range waits without limit.
template <class T>
Result<T> recv_timeout(std::future<T>& reply, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  auto now = Clock::now();
  bool unbounded = timeout > std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (unbounded) {
    reply.wait();
  } else if (reply.wait_until(now + timeout) != std::future_status::ready) {
    return fail(kTimedOutWaiting);
  }
  try {
    if constexpr (std::is_void_v<T>) {
      reply.get();
      return {};
    } else {
      return reply.get();
    }
  } catch (const std::future_error&) {
    return fail(kReplyDropped);
  }
}

// Runs `work` on the main thread and waits at most 3 s for its value. On the main thread it runs at once.
// The posted work owns everything it touches, because after a time-out it may still run later.
template <class F>
auto run_on_main_and_wait(App& app, F work) -> Result<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  if (app.on_main_thread()) {
    if constexpr (std::is_void_v<T>) {
      work();
      return {};
    } else {
      return work();
    }
  }
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> reply = promise->get_future();
  auto posted = app.platform.main_loop->post([promise, work = std::move(work)]() mutable {
    if constexpr (std::is_void_v<T>) {
      work();
      promise->set_value();
    } else {
      promise->set_value(work());
    }
  });
  if (!posted) return fail(posted.error());
  promise.reset();  // the posted work now holds the only sender; dropping it unsent breaks the promise
  return recv_timeout(reply, kMainThreadWait);
}

}  // namespace tovenix::core
