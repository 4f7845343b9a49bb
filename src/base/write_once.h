#pragma once
// A cell written at most once (later writes are ignored) and then read from any thread without a lock.

#include <atomic>
#include <mutex>
#include <optional>

namespace tovenix {

template <class T>
class WriteOnce {
 public:
  // Stores `value` unless a value is already there; returns whether this call stored it.
  bool set(T value) {
    std::lock_guard lock(write_mutex_);
    if (ready_.load(std::memory_order_relaxed)) return false;
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
    return true;
  }

  // The stored value, or null before the first write.
  const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

 private:
  std::mutex write_mutex_;
  std::atomic<bool> ready_{false};
  std::optional<T> value_;
};

}  // namespace tovenix
