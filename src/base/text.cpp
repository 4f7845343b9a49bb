/*
 * Decodes, checks and rewrites UTF-8, and offers byte-wise ASCII and number helpers that ignore
 * the locale. decode_at holds the rules for well-formed sequences; validation, repair and trimming
 * are all built on it, stepping forward by the length it returns. That length is at least 1, so
 * their loops end on malformed input too.
 */
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tovenix {

Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  struct Form {
    std::size_t length;
    char32_t payload_mask;
    char32_t smallest;  // anything below is an overlong form
  };
  Form form{};
  // C0 and C1 are left out because they could only begin overlong forms, and F5 and above because
  // they would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    form = {2, 0x1F, 0x80};
  } else if ((lead & 0xF0) == 0xE0) {
    form = {3, 0x0F, 0x800};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    form = {4, 0x07, 0x10000};
  } else {
    return {kReplacementCharacter, 1, false};
  }
  // A sequence cut off by the end of the text consumes one byte, so whatever follows the lead is
  // decoded afresh.
  if (text.size() - pos < form.length) return {kReplacementCharacter, 1, false};
  char32_t value = lead & form.payload_mask;
  for (std::size_t i = 1; i < form.length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {kReplacementCharacter, 1, false};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // These cases have correct bit patterns but forbidden values: E0 80 AF gives 0x2F, below 0x800;
  // ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
  if (value < form.smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kReplacementCharacter, 1, false};
  }
  return {value, form.length, true};
}

std::vector<Scalar> decode_utf8(std::string_view text) {
  std::vector<Scalar> out;
  // One scalar takes at least one byte, so the byte count is an upper bound and the vector never
  // regrows.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    out.push_back({d.value, pos});
    pos += d.length;
  }
  return out;
}

// The value is not checked, so the caller must pass a scalar value; what decode_at returns always
// is one. U+00E9 is written as C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (const Scalar& s : decode_utf8(text)) append_utf8(out, s.value);
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The result is a view into the caller's text and lives only as long as that does. Decoding again
// at each offset recovers the valid flag, which Scalar does not keep.
std::string_view trim_white_space(std::string_view text) {
  const auto chars = decode_utf8(text);
  auto blank = [](const Scalar& s, const Decoded& d) { return d.valid && is_white_space(s.value); };
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && blank(chars[begin], decode_at(text, chars[begin].offset))) ++begin;
  while (end > begin && blank(chars[end - 1], decode_at(text, chars[end - 1].offset))) --end;
  if (begin == end) return text.substr(0, 0);
  const std::size_t from = chars[begin].offset;
  // The first trimmed character's offset marks the end, which keeps a multi-byte last character
  // whole: for 20 61 C2 A0 the view runs from 1 to 2.
  const std::size_t to = end < chars.size() ? chars[end].offset : text.size();
  return text.substr(from, to - from);
}

// Raw bytes are enough here: in well-formed UTF-8, bytes below 0x80 stand alone and C2 is always a
// lead byte, so no other character can match by accident.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080-U+009F are encoded as C2 80 - C2 9F.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<std::uint8_t>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Bytes from 0x80 up are left alone, so UTF-8 sequences survive unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string fixed_decimals(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // The largest double has 309 digits before the point, so with a sign and the point 89 decimals
  // always fit. If the text does not fit, the result is a bare "0".
  char text[400];
  auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("0");
}

}  // namespace tovenix
