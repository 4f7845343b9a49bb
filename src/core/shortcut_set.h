#pragma once
// The six global-shortcut slots and their bindings. A binding keeps the text the user or the file gave;
// comparisons use its canonical form (shortcut_text.h).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovenix::core {

inline constexpr std::size_t kShortcutSlots = 6;

// Action ids in slot order.
inline constexpr std::array<std::string_view, kShortcutSlots> kShortcutActionIds = {
    "capture", "pinFromClipboard", "restoreLastPin", "closeAllPins", "toggleAllPins", "openSettings"};

struct ShortcutSet {
  std::array<std::optional<std::string>, kShortcutSlots> bindings;
  bool operator==(const ShortcutSet&) const = default;
};

ShortcutSet make_default_shortcuts();

// A copy of the six bindings (the record is a plain value).
inline ShortcutSet clone_shortcut_set(const ShortcutSet& set) { return set; }

// The slot of an action id (exact, case-sensitive), or none.
std::optional<std::size_t> parse_shortcut_action(std::string_view action_id);

// The six (slot, binding) pairs in slot order.
std::array<std::pair<std::size_t, std::optional<std::string>>, kShortcutSlots> list_shortcut_bindings(
    const ShortcutSet& set);

}  // namespace tovenix::core
