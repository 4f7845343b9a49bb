#pragma once
// System-wide key combinations: registration and presses.
//
// A registered combination belongs to this program alone: while it is registered, its presses reach the
// program wherever the keyboard focus is, and no other window sees them. Registration fails when the
// combination is already registered here, when another program holds it, when the X server keeps it for
// itself (kept_by_display_server), or when the keyboard has no key for it. Texts are read with parse_key_combination (key_combination.h).
//
// Threads: every method runs on the main thread (the backend talks to the display connection the toolkit
// uses); the handlers are called there too.

#include <chrono>
#include <functional>

#include "base/result.h"
#include "platform/key_combination.h"

namespace tovenix::platform {

enum class KeyState { Pressed, Released };

// Called once for each press of the combination (a key held down and repeating counts once) and once
// for its release.
using HotkeyHandler = std::function<void(KeyState)>;

// What a press of the combination does to the rest of the desktop's input.
enum class HotkeyInput {
  // It goes on where it would have gone.
  Flows,
  // Held until released: from the press on, every press, move and key of the user's waits, in order,
  // until the program calls `release_held_input`, and then goes where it would have gone had it come
  // then. A machine under load hands the program the press only tens or hundreds of milliseconds
  // after the user made it; what the hand did meanwhile must wait for the window the press brings up,
  // not land on the window beneath. The hold ends by itself after kLongestHeldInput, whatever the
  // program's main thread is doing, so a program that hangs never takes the desktop's input with it.
  HeldUntilReleased,
};

inline constexpr std::chrono::milliseconds kLongestHeldInput{1500};

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;

  virtual Status register_hotkey(const KeyCombination& combination, HotkeyHandler handler,
                                 HotkeyInput input = HotkeyInput::Flows) = 0;
  // Fails when the combination is not registered here.
  virtual Status unregister_hotkey(const KeyCombination& combination) = 0;
  virtual bool is_registered(const KeyCombination& combination) const = 0;
  // Lets go of the input held since the press of a combination registered as HeldUntilReleased;
  // nothing when none is held. Called once the window the press brings up takes the input itself (or
  // when it will not come).
  virtual void release_held_input() = 0;
};

}  // namespace tovenix::platform
