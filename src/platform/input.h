#pragma once
// The keyboard as the program reads it directly, outside any window's key events.

#include <optional>

namespace tovenix::platform {

struct ModifierState {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool operator==(const ModifierState&) const = default;
};

class Input {
 public:
  virtual ~Input() = default;

  // Which modifier keys are held down now; none when the keyboard cannot be read. Any thread.
  virtual std::optional<ModifierState> modifier_state() = 0;
  // Whether the left (first) pointer button is held down now; none when the pointer cannot be read.
  // Any thread.
  virtual std::optional<bool> left_button_down() = 0;
};

}  // namespace tovenix::platform
