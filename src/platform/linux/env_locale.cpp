/*
 * Turns the POSIX locale variables into language tags. LANGUAGE is split at its colons and each
 * entry goes through locale_tag; if that yields nothing, the single locale of messages is
 * converted the same way.
 */
#include "platform/linux/env_locale.h"

#include <algorithm>
#include <cstdlib>

namespace tovenix::platform::linux {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_tag_char(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// The value of the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty: the order in
// which the C library picks the locale of messages.
std::string_view messages_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty value wins even if it names no language: LC_ALL=C with LANG=de_DE gives
    // "C", and so no tag.
    if (value && value[0] != '\0') return value;
  }
  return {};
}

}  // namespace

std::optional<std::string> locale_tag(std::string_view posix_name) {
  std::string_view base = posix_name.substr(0, posix_name.find_first_of(".@"));
  // The empty test must come before base.front() below, which needs at least one character.
  if (base.empty() || base == "C" || base == "POSIX") return std::nullopt;
  if (!is_letter(base.front()) || !std::all_of(base.begin(), base.end(), is_tag_char)) return std::nullopt;
  std::string tag(base);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

std::vector<std::string> EnvLocale::preferred_ui_languages() const {
  std::vector<std::string> tags;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      // Entries that give no tag are skipped and the order is kept: "de_DE::C:fr" becomes "de-DE",
      // "fr".
      if (auto tag = locale_tag(rest.substr(0, colon))) tags.push_back(std::move(*tag));
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
  }
  if (tags.empty()) {
    if (auto tag = locale_name()) tags.push_back(std::move(*tag));
  }
  return tags;
}

std::optional<std::string> EnvLocale::region_name() const { return std::nullopt; }

std::optional<std::string> EnvLocale::locale_name() const { return locale_tag(messages_locale()); }

}  // namespace tovenix::platform::linux
