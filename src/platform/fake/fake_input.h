#pragma once
// Modifier keys the test holds down.

#include <atomic>
#include <optional>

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

 private:
  std::atomic<bool> known_{true}, shift_{false}, control_{false}, alt_{false};
  std::atomic<bool> button_known_{true}, left_{false};
};

}  // namespace tovenix::platform::fake
