/*
 * Joins a key, an optional parameter and an optional detail into one string, escaping only the
 * parameter's value; key, name and detail are copied byte for byte.
 */
#include "base/i18n_message.h"

#include "base/text.h"

namespace tovenix {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_percent_encoded(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : value) {
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      // Each byte is escaped by itself, high half first, so a two-byte character such as C3 A9
      // becomes %C3%A9.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

}  // namespace

std::string build_i18n_message(std::string_view key, std::optional<I18nParam> param,
                               std::optional<std::string_view> fallback) {
  std::string out = "i18n:";
  out += key;
  if (param) {
    out += '?';
    out += param->name;
    out += '=';
    append_percent_encoded(out, param->value);
  }
  if (fallback) {
    std::string_view detail = trim_white_space(*fallback);
    // A detail of nothing but white space adds no '#' either.
    if (!detail.empty()) {
      out += '#';
      out += detail;
    }
  }
  return out;
}

}  // namespace tovenix
