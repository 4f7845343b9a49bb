/*
 * Brings a shortcut text to one spelling by splitting it at each plus sign, noting modifiers as
 * flags and keeping the one other piece as the key, then writing the flags in a fixed order before
 * it.
 */
#include "core/shortcut_text.h"

#include <array>
#include <cstdint>
#include <utility>

#include "base/text.h"

namespace tovenix::core {
namespace {

// The values index kModifierNames and set the order of the canonical text, so the two lists must
// stay in step.
enum Modifier : std::size_t { kCmd, kCtrl, kAlt, kShift, kModifierCount };

constexpr std::array<std::string_view, kModifierCount> kModifierNames = {"cmd", "ctrl", "alt", "shift"};

constexpr std::array<std::pair<std::string_view, Modifier>, 12> kModifierWords = {{
    {"cmd", kCmd},
    {"win", kCmd},
    {"meta", kCmd},
    {"super", kCmd},
    {"command", kCmd},
    {"cmdorctrl", kCmd},
    {"commandorcontrol", kCmd},
    {"ctrl", kCtrl},
    {"control", kCtrl},
    {"alt", kAlt},
    {"option", kAlt},
    {"shift", kShift},
}};

std::optional<Modifier> modifier_of(std::string_view piece) {
  const std::string lower = ascii_lower(piece);
  for (const auto& [word, modifier] : kModifierWords) {
    if (word == lower) return modifier;
  }
  return std::nullopt;
}

}  // namespace




std::optional<std::string> normalize_shortcut_text(std::string_view text) {
  // A control character would survive as part of a key and could not be stored on one settings line.
  if (has_control_character(text)) return std::nullopt;

  std::array<bool, kModifierCount> present{};
  std::optional<std::string> key;
  std::size_t begin = 0;
  while (true) {
    const std::size_t plus = text.find('+', begin);
    const std::string_view piece =
        trim_white_space(text.substr(begin, plus == std::string_view::npos ? std::string_view::npos : plus - begin));
    // Refuses "" and "Alt++W"; a trailing plus puts begin at the text's end, where substr still
    // yields an empty piece, so "Alt+" ends here too.
    if (piece.empty()) return std::nullopt;
    if (const auto modifier = modifier_of(piece)) {
      present[*modifier] = true;
    } else {
      if (key) return std::nullopt;
      key = ascii_upper(piece);
    }
    if (plus == std::string_view::npos) break;
    begin = plus + 1;
  }
  if (!key) return std::nullopt;

  std::string canonical;
  // "Shift+option+shift+w" sets kShift twice and kAlt once, and comes out as "alt+shift+W".
  for (std::size_t m = 0; m < kModifierCount; ++m) {
    if (!present[m]) continue;
    canonical += kModifierNames[m];
    canonical += '+';
  }
  canonical += *key;
  return canonical;
}

}  // namespace tovenix::core
