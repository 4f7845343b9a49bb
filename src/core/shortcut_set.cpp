/*
 * Supplies the default bindings, finds the slot of an action id and pairs slots with bindings; one
 * index serves both the bindings and the id table.
 */
#include "core/shortcut_set.h"

namespace tovenix::core {

ShortcutSet make_default_shortcuts() {
  // In slot order, so Alt+4 belongs to closeAllPins and Alt+3 to toggleAllPins.
  return ShortcutSet{{"Alt+1", "Alt+W", "Alt+2", "Alt+4", "Alt+3", "Alt+5"}};
}

std::optional<std::size_t> parse_shortcut_action(std::string_view action_id) {
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) {
    if (kShortcutActionIds[slot] == action_id) return slot;
  }
  return std::nullopt;
}

std::array<std::pair<std::size_t, std::optional<std::string>>, kShortcutSlots> list_shortcut_bindings(
    const ShortcutSet& set) {
  std::array<std::pair<std::size_t, std::optional<std::string>>, kShortcutSlots> out;
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) out[slot] = {slot, set.bindings[slot]};
  return out;
}

}  // namespace tovenix::core
