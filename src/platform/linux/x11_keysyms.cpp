/*
 * Turns canonical key names into X key symbols and the program's modifier bits into a core X
 * modifier mask. Letters, digits, function keys and keypad digits are computed from the first
 * symbol of their run, and other names are looked up in a table. That table is checked against the
 * shared list of key names while compiling, so a key added to one alone stops the build. Both
 * conversions are pure and need no display.
 */
#include "platform/linux/x11_keysyms.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace tovenix::platform::linux {
namespace {

constexpr std::array<std::pair<std::string_view, unsigned long>, 37> kNamedKeysyms = {{
    {"Tab", XK_Tab},
    {"Space", XK_space},
    {"Enter", XK_Return},
    {"Escape", XK_Escape},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Prior},
    {"PageDown", XK_Next},
    {"Up", XK_Up},
    {"Down", XK_Down},
    {"Left", XK_Left},
    {"Right", XK_Right},
    {"PrintScreen", XK_Print},
    {"Pause", XK_Pause},
    {"ScrollLock", XK_Scroll_Lock},
    {"Minus", XK_minus},
    {"Equal", XK_equal},
    {"Comma", XK_comma},
    {"Period", XK_period},
    {"Slash", XK_slash},
    {"Backslash", XK_backslash},
    {"Semicolon", XK_semicolon},
    {"Quote", XK_apostrophe},
    {"Backquote", XK_grave},
    {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright},
    {"NumAdd", XK_KP_Add},
    {"NumSubtract", XK_KP_Subtract},
    {"NumMultiply", XK_KP_Multiply},
    {"NumDivide", XK_KP_Divide},
    {"NumDecimal", XK_KP_Decimal},
    {"NumEnter", XK_KP_Enter},
    {"Menu", XK_Menu},
    {"NumLock", XK_Num_Lock},
}};

// The two tables list the same keys in the same order.
constexpr bool tables_agree() {
  // Sizes are compared first, so the loop's index stays inside both tables.
  if (kNamedKeysyms.size() != key_names::kNamedKeys.size()) return false;
  for (std::size_t i = 0; i < kNamedKeysyms.size(); ++i) {
    if (kNamedKeysyms[i].first != key_names::kNamedKeys[i].name) return false;
  }
  return true;
}
static_assert(tables_agree(), "every named key has its key symbol");

}  // namespace

std::optional<unsigned long> keysym_for_key(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    // The symbols of a run are consecutive: 'C' is two past 'A' and gives XK_a + 2, which is XK_c.
    // A lower-case name is not canonical and gives none.
    if (c >= 'A' && c <= 'Z') return XK_a + static_cast<unsigned long>(c - 'A');
    if (c >= '0' && c <= '9') return XK_0 + static_cast<unsigned long>(c - '0');
    return std::nullopt;
  }
  // A lone "F" was already taken as a letter above. "F12" reads as 12 and gives XK_F1 + 11; "F0"
  // and "F25" give none.
  if (key[0] == 'F' && key.size() <= 3 && key.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
    unsigned long number = 0;
    for (char c : key.substr(1)) number = number * 10 + static_cast<unsigned long>(c - '0');
    if (number >= 1 && number <= 24) return XK_F1 + (number - 1);
    return std::nullopt;
  }
  // Exactly four characters, so "Num7" is computed here while "NumAdd" goes on to the table.
  if (key.size() == 4 && key.starts_with("Num") && key[3] >= '0' && key[3] <= '9') {
    return XK_KP_0 + static_cast<unsigned long>(key[3] - '0');
  }
  for (const auto& [name, keysym] : kNamedKeysyms) {
    if (name == key) return keysym;
  }
  return std::nullopt;
}

unsigned x11_modifier_mask(unsigned modifiers) {
  // Bits outside these four are dropped without notice.
  unsigned mask = 0;
  if (modifiers & kModifierCtrl) mask |= ControlMask;
  if (modifiers & kModifierAlt) mask |= Mod1Mask;
  if (modifiers & kModifierShift) mask |= ShiftMask;
  if (modifiers & kModifierSuper) mask |= Mod4Mask;
  return mask;
}

}  // namespace tovenix::platform::linux
