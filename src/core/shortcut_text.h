#pragma once
// The canonical form of a shortcut text ("ALT + w" -> "alt+W"), which decides whether two bindings are
// the same key combination.

#include <optional>
#include <string>
#include <string_view>

namespace tovenix::core {

// The canonical form: the modifiers present as lower-case words in the order cmd, ctrl, alt, shift,
// then the one key with its ASCII letters upper-cased, joined by "+". None when the text is not a
// valid combination: an empty piece, no key, a second key, or a control character anywhere.
std::optional<std::string> normalize_shortcut_text(std::string_view text);

}  // namespace tovenix::core
