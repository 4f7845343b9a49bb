#pragma once
// Threads of our own, with an explicit stack size. Their bodies run inside a panic boundary, so an
// escaping exception is reported and ends only that thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <source_location>

#include "base/result.h"

namespace tovenix {

inline constexpr std::size_t kDefaultStackSize = 2u * 1024 * 1024;  // 2 MiB
inline constexpr std::size_t kStartupStackSize = 8u * 1024 * 1024;  // 8 MiB

// A started thread: joinable until `join` or `detach`; detached on destruction.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept = default;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // Whether the thread has been neither joined nor detached.
  bool joinable() const { return state_ != nullptr; }
  // Waits for the body; returns false when it ended with a panic.
  bool join();
  void detach();

 private:
  friend Result<Thread> spawn_thread(std::function<void()>, std::size_t, std::source_location);

 public:
  struct State;  // shared by the handle and the running thread

 private:
  explicit Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Starts `body` on a new thread with the given stack size; the error text is the system's.
Result<Thread> spawn_thread(std::function<void()> body, std::size_t stack_size = kDefaultStackSize,
                            std::source_location where = std::source_location::current());

// Starts a detached thread with the default stack. A thread that cannot be started is a panic with the
// message "failed to spawn thread", the way the start-up steps treat it.
void spawn_detached(std::function<void()> body, std::source_location where = std::source_location::current());

}  // namespace tovenix
