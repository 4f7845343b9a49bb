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

#include <functional>

#include "base/result.h"
#include "platform/key_combination.h"

namespace tovenix::platform {

enum class KeyState { Pressed, Released };

// Called once for each press of the combination (a key held down and repeating counts once) and once
// for its release.
using HotkeyHandler = std::function<void(KeyState)>;

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;

  virtual Status register_hotkey(const KeyCombination& combination, HotkeyHandler handler) = 0;
  // Fails when the combination is not registered here.
  virtual Status unregister_hotkey(const KeyCombination& combination) = 0;
  virtual bool is_registered(const KeyCombination& combination) const = 0;
};

}  // namespace tovenix::platform
