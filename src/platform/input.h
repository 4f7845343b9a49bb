#pragma once
// The keyboard as the program reads it directly, outside any window's key events, and the mouse wheel
// turned for the user over another program's window.

#include <optional>

#include "base/result.h"
#include "platform/display.h"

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

  // Turns the wheel over `at` (physical desktop pixels) as the user would, for whatever window lies
  // there: the pointer moves to `at`, `vertical` notches are turned (positive: toward the start of
  // the content, up) and then `horizontal` ones (positive: toward the left), and the pointer goes back
  // where it was. Each count is cut to 32 notches. Fails when the system cannot play input. Any thread.
  virtual Status turn_wheel(ScreenPoint at, int vertical, int horizontal) = 0;

  // Whether the left (first) pointer button is held down now; none when the pointer cannot be read.
  // Any thread.
  virtual std::optional<bool> left_button_down() = 0;
};

}  // namespace tovenix::platform
