#pragma once
// A value behind a mutex that remembers a holder's panic. A guard that is destroyed while an exception
// unwinds through it poisons the lock. What happens next depends on the kind:
//  - strict (built with a lock text): every later `lock()` panics with a message that begins with
//    that text, so no one continues on a half-changed value;
//  - lenient (no text): later holders take the lock and use the value as it was left.

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/panic.h"

namespace tovenix {

template <class T>
class Locked {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!owner_) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      owner_->mutex_.unlock();
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class Locked;
    explicit Guard(Locked* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    Locked* owner_;
    int exceptions_;
  };

  // Lenient.
  explicit Locked(T value = T{}) : value_(std::move(value)) {}
  // Strict, with the text a poisoned lock's panic begins with.
  Locked(std::string lock_text, T value) : value_(std::move(value)), lock_text_(std::move(lock_text)) {}

  Guard lock() {
    mutex_.lock();
    if (poisoned_ && lock_text_) {
      mutex_.unlock();
      panic(*lock_text_ + ": lock poisoned by an earlier panic");
    }
    return Guard(this);
  }

  // A copy of the value, taken under the lock.
  T get() { return *lock(); }
  void set(T value) { *lock() = std::move(value); }

  bool is_strict() const { return lock_text_.has_value(); }

 private:
  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
  std::optional<std::string> lock_text_;
};

}  // namespace tovenix
