#pragma once
// The keyboard as the program reads it directly, outside any window's key events, and the mouse wheel
// turned for the user over another program's window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/result.h"
#include "platform/display.h"

namespace tovenix::platform {

// One piece of user input seen anywhere on the desktop, whichever window it went to. Enter (either
// Enter key) and Escape are told apart from the other keys: a page that gets its key after the program
// acted on it must know whether it was that key.
enum class RawInput { Key, EnterKey, EscapeKey, Wheel, LeftPress, OtherPress };

// A running watch of the desktop's input. Destroying it ends the watch: its thread is woken at once
// and has ended when the destructor returns, so the callback is never called afterwards.
class InputWatch {
 public:
  virtual ~InputWatch() = default;
};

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

  // Turns the wheel over `at` (physical desktop pixels) as the user would, for `window` (a handle of
  // the window list) lying there: the pointer moves to `at`; once `window` takes the pointer there,
  // `vertical` notches are turned (positive: toward the start of the content, up) and then
  // `horizontal` ones (positive: toward the left); the pointer goes back where it was. Each count is
  // cut to 32 notches. Fails, having turned nothing, when the system cannot play input or `window`
  // does not take the pointer at `at` within half a second. Any thread.
  virtual Status turn_wheel(std::uint64_t window, ScreenPoint at, int vertical, int horizontal) = 0;

  // Whether the left (first) pointer button is held down now; none when the pointer cannot be read.
  // Any thread.
  virtual std::optional<bool> left_button_down() = 0;

  // Starts watching every key press, wheel turn and button press on the desktop, on a thread of the
  // watch's own, which calls `seen` for each (it must return quickly). Returns once the watch runs;
  // fails when the system offers no such watch or it did not start within `wait`. Any thread.
  virtual Result<std::unique_ptr<InputWatch>> watch_input(std::function<void(RawInput)> seen,
                                                          std::chrono::milliseconds wait) = 0;
};

}  // namespace tovenix::platform
