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
  std::optional<ModifierState> modifier_state() override {
    if (!known_) return std::nullopt;
    return ModifierState{shift_, control_, alt_};
  }

 private:
  std::atomic<bool> known_{true}, shift_{false}, control_{false}, alt_{false};
};

}  // namespace tovenix::platform::fake
