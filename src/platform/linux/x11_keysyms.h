#pragma once
// How the program's key names (key_combination.h) map to X key symbols and modifier masks. GDK's key
// values are the X key symbols, so the tray's accelerator labels use the same table.

#include <optional>

#include "platform/key_combination.h"

namespace tovenix::platform::linux {

// The key symbol of a canonical key name: letters as their lower-case symbol (the key, whatever the
// Shift state), digits, F1-F24, keypad keys (Num0-Num9 and the Num operators) and the named keys.
std::optional<unsigned long> keysym_for_key(std::string_view canonical_key);

// The core-protocol modifier mask: Ctrl = ControlMask, Alt = Mod1Mask, Shift = ShiftMask,
// Super = Mod4Mask (the layouts X servers ship put Super_L/R on Mod4).
unsigned x11_modifier_mask(unsigned modifiers);

}  // namespace tovenix::platform::linux
