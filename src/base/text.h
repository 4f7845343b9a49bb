#pragma once
// UTF-8 and ASCII text helpers shared by the log sanitiser, the settings file and the shortcut texts.
// Every function accepts any bytes: malformed UTF-8 is handled, never read past.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovenix {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Decoded {
  char32_t value;
  std::size_t length;  // bytes consumed (1 for a malformed byte)
  bool valid;
};

// Decodes the scalar at `pos` (< text.size()). A byte that does not start a well-formed sequence
// (overlong forms, surrogates and values past U+10FFFF included) decodes to U+FFFD on its own.
Decoded decode_at(std::string_view text, std::size_t pos);

struct Scalar {
  char32_t value;
  std::size_t offset;  // byte position in the decoded text
};
std::vector<Scalar> decode_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t c);

bool is_valid_utf8(std::string_view text);
// The text with every malformed byte replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// The text without Unicode white space at either end; malformed bytes are never white space.
std::string_view trim_white_space(std::string_view text);

// Whether the text holds a control character (U+0000-U+001F, U+007F or U+0080-U+009F).
bool has_control_character(std::string_view text);

std::string ascii_lower(std::string_view text);
// `value` with exactly `decimals` digits after a point, whatever the process locale says (GTK sets it
// from the environment, and some locales write a comma); "0" followed by the digits for a value that
// is not finite.
std::string fixed_decimals(double value, int decimals);
std::string ascii_upper(std::string_view text);
bool is_ascii_letter(char32_t c);

}  // namespace tovenix
