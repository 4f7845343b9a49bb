#pragma once
// Language tags of recognition languages ("en-US", "zh-Hans-CN") and how a wanted tag is matched
// against the installed ones. Pure; any thread.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovenix::ocr {

struct LanguageTagParts {
  std::string language;               // ASCII lower case; empty when the tag starts with a separator
  std::optional<std::string> script;  // four ASCII lower-case letters, when the second subtag is one
  bool operator==(const LanguageTagParts&) const = default;
};

LanguageTagParts parse_language_tag(std::string_view tag);

// Whether `wanted` matches `installed`: same non-empty language and, when both name a script, the same
// script ("en-US" matches en-GB; "zh-Hans" matches zh-CN but not zh-Hant-TW).
bool tags_match(std::string_view wanted, std::string_view installed);

// The languages the text panel asks for, in the order "missing" lists them.
inline constexpr std::array<std::string_view, 4> kWantedLanguages = {"zh-Hans", "en-US", "ja-JP", "ko-KR"};
// The order in which an engine language is chosen when the user's own languages give none.
inline constexpr std::array<std::string_view, 5> kPreferredLanguages = {"zh-Hans", "zh-Hant", "en-US", "ja-JP",
                                                                      "ko-KR"};

// The first of `wanted` that no installed tag matches; `wanted` is left holding the tags after it.
std::optional<std::string_view> next_missing_language(std::span<const std::string_view>& wanted,
                                                     const std::vector<std::string>& installed);

// Every wanted language that no installed tag matches, in the wanted order.
std::vector<std::string> missing_languages(const std::vector<std::string>& installed);

// The first installed tag (in the engine's order) that `wanted` matches.
std::optional<std::string> find_installed_match(std::string_view wanted, const std::vector<std::string>& installed);

}  // namespace tovenix::ocr
