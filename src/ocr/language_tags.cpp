/*
 * Splits language tags into language and script and matches wanted tags against installed ones by
 * these two parts alone, so regions play no role. The list of missing languages is built by
 * repeated searches, each resuming where the last one stopped.
 */
#include "ocr/language_tags.h"

#include "base/text.h"

namespace tovenix::ocr {
namespace {

bool is_separator(char c) { return c == '-' || c == '_'; }

}  // namespace

LanguageTagParts parse_language_tag(std::string_view tag) {
  std::size_t first = 0;
  while (first < tag.size() && !is_separator(tag[first])) ++first;
  LanguageTagParts parts{ascii_lower(tag.substr(0, first)), std::nullopt};
  if (first >= tag.size()) return parts;
  std::size_t end = first + 1;
  while (end < tag.size() && !is_separator(tag[end])) ++end;
  const std::string_view second = tag.substr(first + 1, end - first - 1);
  // Length and letters tell a script from a region: "Hans" is kept as "hans", while "CN" leaves
  // the script unset.
  bool letters = second.size() == 4;
  for (char c : second) letters = letters && is_ascii_letter(static_cast<unsigned char>(c));
  if (letters) parts.script = ascii_lower(second);
  return parts;
}

bool tags_match(std::string_view wanted, std::string_view installed) {
  const LanguageTagParts a = parse_language_tag(wanted);
  const LanguageTagParts b = parse_language_tag(installed);
  if (a.language.empty() || a.language != b.language) return false;
  // A script absent on either side matches any, so "zh" matches both zh-Hans and zh-Hant-TW.
  return !a.script || !b.script || *a.script == *b.script;
}

std::optional<std::string_view> next_missing_language(std::span<const std::string_view>& wanted,
                                                     const std::vector<std::string>& installed) {
  while (!wanted.empty()) {
    const std::string_view tag = wanted.front();
    // The tag is consumed before it is tested, so a caller's loop moves on even after a missing
    // one is returned.
    wanted = wanted.subspan(1);
    if (!find_installed_match(tag, installed)) return tag;
  }
  return std::nullopt;
}

std::vector<std::string> missing_languages(const std::vector<std::string>& installed) {
  std::vector<std::string> missing;
  std::span<const std::string_view> rest = kWantedLanguages;
  while (auto tag = next_missing_language(rest, installed)) missing.emplace_back(*tag);
  return missing;
}

// Installed order decides, not closeness: "en-US" against en-GB, en-US yields en-GB.
std::optional<std::string> find_installed_match(std::string_view wanted, const std::vector<std::string>& installed) {
  for (const std::string& tag : installed) {
    if (tags_match(wanted, tag)) return tag;
  }
  return std::nullopt;
}

}  // namespace tovenix::ocr
