#pragma once
// Key combinations as the program writes them: modifier words and one key joined by "+" ("Alt+1",
// "Ctrl+Alt+F4", "Shift+PrintScreen"). The global hot keys and the tray menu's accelerators read the same
// texts through this one parser, so a binding that one accepts the other accepts too.
//
// Modifier words (any case): Ctrl/Control, Alt/Option, Shift, Super/Win/Meta/Cmd/Command. The words
// CmdOrCtrl and CommandOrControl mean Ctrl on this system. Key names (any case): a letter A-Z, a digit
// 0-9, F1-F24, or one of the named keys of `kNamedKeys` (with their aliases, e.g. "Esc", "PrtSc", "-").
// The parser is small and pure, so it lives here for both backends and their fakes.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace tovenix::platform {

enum KeyModifier : unsigned {
  kModifierCtrl = 1u << 0,
  kModifierAlt = 1u << 1,
  kModifierShift = 1u << 2,
  kModifierSuper = 1u << 3,
};

struct KeyCombination {
  unsigned modifiers = 0;  // KeyModifier bits
  std::string key;         // canonical key name: "A", "7", "F4", "PrintScreen", ...
  bool operator==(const KeyCombination&) const = default;
};

namespace key_names {

struct NamedKey {
  std::string_view name;     // canonical spelling
  std::string_view aliases;  // further spellings, separated by blanks
};

// Keys beyond letters, digits and function keys. Punctuation is named by its unshifted key.
inline constexpr std::array<NamedKey, 37> kNamedKeys = {{
    {"Tab", ""},
    {"Space", ""},
    {"Enter", "Return"},
    {"Escape", "Esc"},
    {"Backspace", ""},
    {"Delete", "Del"},
    {"Insert", "Ins"},
    {"Home", ""},
    {"End", ""},
    {"PageUp", "PgUp Prior"},
    {"PageDown", "PgDn Next"},
    {"Up", "ArrowUp"},
    {"Down", "ArrowDown"},
    {"Left", "ArrowLeft"},
    {"Right", "ArrowRight"},
    {"PrintScreen", "Print PrtSc PrtScn Snapshot"},
    {"Pause", "Break"},
    {"ScrollLock", ""},
    {"Minus", "-"},
    {"Equal", "= Equals"},
    {"Comma", ","},
    {"Period", "."},
    {"Slash", "/"},
    {"Backslash", "\\"},
    {"Semicolon", ";"},
    {"Quote", "'"},
    {"Backquote", "`"},
    {"BracketLeft", "["},
    {"BracketRight", "]"},
    {"NumAdd", "NumpadAdd"},
    {"NumSubtract", "NumpadSubtract"},
    {"NumMultiply", "NumpadMultiply"},
    {"NumDivide", "NumpadDivide"},
    {"NumDecimal", "NumpadDecimal"},
    {"NumEnter", "NumpadEnter"},
    {"Menu", "ContextMenu Apps"},
    {"NumLock", ""},
}};

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

inline unsigned modifier_of(std::string_view word) {
  constexpr std::array<std::pair<std::string_view, unsigned>, 12> kWords = {{
      {"ctrl", kModifierCtrl},
      {"control", kModifierCtrl},
      {"cmdorctrl", kModifierCtrl},
      {"commandorcontrol", kModifierCtrl},
      {"alt", kModifierAlt},
      {"option", kModifierAlt},
      {"shift", kModifierShift},
      {"super", kModifierSuper},
      {"win", kModifierSuper},
      {"meta", kModifierSuper},
      {"cmd", kModifierSuper},
      {"command", kModifierSuper},
  }};
  for (const auto& [name, bit] : kWords) {
    if (same_word(word, name)) return bit;
  }
  return 0;
}

// "F1".."F24" with no leading zero.
inline bool is_function_key(std::string_view word) {
  if (word.size() < 2 || word.size() > 3 || lower(word[0]) != 'f' || word[1] == '0') return false;
  int number = 0;
  for (char c : word.substr(1)) {
    if (!is_digit(c)) return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 24;
}

// The canonical name of a key word, or empty when it names no key.
inline std::string canonical_key(std::string_view word) {
  if (word.size() == 1) {
    const char c = word[0];
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if ((c >= 'A' && c <= 'Z') || is_digit(c)) return std::string(1, c);
  }
  if (is_function_key(word)) return "F" + std::string(word.substr(1));
  if (word.size() == 4 && same_word(word.substr(0, 3), "num") && is_digit(word[3])) {
    return "Num" + std::string(1, word[3]);
  }
  if (word.size() == 7 && same_word(word.substr(0, 6), "numpad") && is_digit(word[6])) {
    return "Num" + std::string(1, word[6]);
  }
  for (const NamedKey& key : kNamedKeys) {
    if (same_word(word, key.name)) return std::string(key.name);
    std::string_view rest = key.aliases;
    while (!rest.empty()) {
      const std::size_t blank = rest.find(' ');
      const std::string_view alias = rest.substr(0, blank);
      if (same_word(word, alias)) return std::string(key.name);
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
  }
  return {};
}

}  // namespace key_names

// Reads a combination text. The error texts say what is wrong with the text; they never quote it back
// beyond the offending key word.
inline Result<KeyCombination> parse_key_combination(std::string_view text) {
  KeyCombination combination;
  bool have_key = false;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t plus = text.find('+', begin);
    const std::string_view word =
        key_names::trim(text.substr(begin, plus == std::string_view::npos ? std::string_view::npos : plus - begin));
    if (word.empty()) return fail("a key combination has an empty part");
    if (const unsigned bit = key_names::modifier_of(word)) {
      combination.modifiers |= bit;
    } else {
      if (have_key) return fail("a key combination has more than one key");
      combination.key = key_names::canonical_key(word);
      if (combination.key.empty()) return fail("unknown key name: " + std::string(word.substr(0, 24)));
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    begin = plus + 1;
  }
  if (!have_key) return fail("a key combination needs a key besides its modifiers");
  return combination;
}

// Whether the X server acts on the combination itself and never passes it to a program: Ctrl+Alt with
// F1-F12 switches the virtual terminal (Shift gives the plain key back; further modifiers do not). A grab
// of such keys is granted all the same, so registration has to refuse them by this rule.
inline bool kept_by_display_server(const KeyCombination& combination) {
  constexpr unsigned kSwitchMask = kModifierCtrl | kModifierAlt | kModifierShift;
  if ((combination.modifiers & kSwitchMask) != (kModifierCtrl | kModifierAlt)) return false;
  const std::string& key = combination.key;
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return false;
  const int number = key.size() == 2 ? key[1] - '0' : (key[1] - '0') * 10 + (key[2] - '0');
  return number >= 1 && number <= 12;
}

// The combination written the program's way: "Ctrl+Alt+Shift+Super+" in that order, then the key.
inline std::string format_key_combination(const KeyCombination& combination) {
  std::string out;
  if (combination.modifiers & kModifierCtrl) out += "Ctrl+";
  if (combination.modifiers & kModifierAlt) out += "Alt+";
  if (combination.modifiers & kModifierShift) out += "Shift+";
  if (combination.modifiers & kModifierSuper) out += "Super+";
  return out + combination.key;
}

}  // namespace tovenix::platform
