#pragma once
// Modifier keys the test holds down, and the wheel turns the program asked for.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"

namespace tovenix::platform::fake {

class FakeInput final : public Input {
 public:
  void set_modifiers(std::optional<ModifierState> state) {
    known_ = state.has_value();
    if (state) {
      shift_ = state->shift;
      control_ = state->control;
      alt_ = state->alt;
    }
  }
  // Holds the left button down (true), lets it go (false), or makes the pointer unreadable (none).
  void set_left_button(std::optional<bool> down) {
    button_known_ = down.has_value();
    left_ = down.value_or(false);
  }
  std::optional<bool> left_button_down() override {
    if (!button_known_) return std::nullopt;
    return left_.load();
  }
  std::optional<ModifierState> modifier_state() override {
    if (!known_) return std::nullopt;
    return ModifierState{shift_, control_, alt_};
  }

  struct WheelTurn {
    ScreenPoint at;
    int vertical = 0, horizontal = 0;
    std::uint64_t window = 0;
    bool operator==(const WheelTurn&) const = default;
  };
  Status turn_wheel(std::uint64_t window, ScreenPoint at, int vertical, int horizontal) override {
    std::lock_guard lock(mutex_);
    if (wheel_failure_) return fail(*wheel_failure_);
    turns_.push_back({at, std::clamp(vertical, -32, 32), std::clamp(horizontal, -32, 32), window});
    return {};
  }
  std::vector<WheelTurn> wheel_turns() {
    std::lock_guard lock(mutex_);
    return turns_;
  }
  // The desktop watch: the test plays input into the running watch, or makes starting one fail.
  Result<std::unique_ptr<InputWatch>> watch_input(std::function<void(RawInput)> seen, std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    if (watch_failure_) return fail(*watch_failure_);
    ++watches_started_;
    watcher_ = std::move(seen);
    return std::unique_ptr<InputWatch>(std::make_unique<Watch>(*this));
  }
  // Input the user makes while a watch runs; nothing when none runs.
  void play(RawInput input) {
    std::function<void(RawInput)> seen;
    {
      std::lock_guard lock(mutex_);
      seen = watcher_;
    }
    if (seen) seen(input);
  }
  bool watching() {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(watcher_);
  }
  int watches_started() {
    std::lock_guard lock(mutex_);
    return watches_started_;
  }
  void fail_watch(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    watch_failure_ = std::move(text);
  }

  void fail_wheel(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    wheel_failure_ = std::move(text);
  }

 private:
  class Watch final : public InputWatch {
   public:
    explicit Watch(FakeInput& input) : input_(input) {}
    ~Watch() override {
      std::lock_guard lock(input_.mutex_);
      input_.watcher_ = nullptr;
    }

   private:
    FakeInput& input_;
  };

  std::function<void(RawInput)> watcher_;
  std::optional<std::string> watch_failure_;
  int watches_started_ = 0;
  std::atomic<bool> known_{true}, shift_{false}, control_{false}, alt_{false};
  std::mutex mutex_;
  std::vector<WheelTurn> turns_;
  std::optional<std::string> wheel_failure_;
  std::atomic<bool> button_known_{true}, left_{false};
};

}  // namespace tovenix::platform::fake
