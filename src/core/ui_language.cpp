/*
 * Picks the interface language through a chain of early returns, so the locale is asked only as
 * far as the answer needs. The helpers give nullopt for a missing or malformed answer, which
 * passes the question on to the next source and in the end to English. resolve_ui_language feeds
 * the stored setting into the same chain.
 */
#include "core/ui_language.h"

#include <string>
#include <string_view>

#include "base/text.h"
#include "platform/locale.h"

namespace tovenix::core {
namespace {

// The longest names the system hands out for a region and for a locale; anything longer is not one.
constexpr std::size_t kMaxRegionName = 32;
constexpr std::size_t kMaxLocaleName = 128;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Works on ASCII alone, so the result does not depend on the C locale as std::toupper would.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// "zh-TW", "zh_Hans" and "ZH" count as Chinese: the first non-empty piece between "-" and "_".
bool is_chinese(std::string_view language) {
  std::size_t begin = 0;
  // begin may equal the size, where substr still gives an empty piece; one past it, substr would
  // throw. "-zh" has an empty first piece, so the second, "zh", decides.
  while (begin <= language.size()) {
    std::size_t end = language.find_first_of("-_", begin);
    if (end == std::string_view::npos) end = language.size();
    const std::string_view piece = language.substr(begin, end - begin);
    if (!piece.empty()) return equals_ignoring_ascii_case(piece, "zh");
    begin = end + 1;
  }
  return false;
}

std::optional<std::string> preferred_language(const platform::Locale& locale) {
  // Only the first language counts: Chinese in second place does not make the interface Chinese.
  const auto languages = locale.preferred_ui_languages();
  if (languages.empty()) return std::nullopt;
  return std::string(trim_white_space(languages.front()));
}

// The region of a locale name: its last piece after "-" or "_", when that is two ASCII letters.
std::optional<std::string> region_of_locale(std::string_view name) {
  // "zh-Hant-TW" gives "TW" and "en_us" gives "US", while "en-US.UTF-8" ends in "8" and gives
  // none. A name without a separator is its own last piece.
  const std::size_t cut = name.find_last_of("-_");
  const std::string_view piece = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (piece.size() != 2 || !is_ascii_letter(piece[0]) || !is_ascii_letter(piece[1])) return std::nullopt;
  return std::string{ascii_upper(piece[0]), ascii_upper(piece[1])};
}

std::optional<std::string> user_region(const platform::Locale& locale) {
  // A missing, overlong or blank region falls through to the locale name.
  if (const auto region = locale.region_name(); region && region->size() <= kMaxRegionName) {
    const std::string_view trimmed = trim_white_space(*region);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  const auto name = locale.locale_name();
  if (!name || name->size() > kMaxLocaleName) return std::nullopt;
  return region_of_locale(*name);
}

}  // namespace

UiLanguage detect_system_language(std::optional<UiLanguage> setting, const platform::Locale& locale) {
  if (setting) return *setting;
  const auto language = preferred_language(locale);
  if (language && is_chinese(*language)) return UiLanguage::ZhCn;
  const auto region = user_region(locale);
  // Case is ignored because region_name() is passed on as spelled; only region_of_locale
  // upper-cases.
  if (region && equals_ignoring_ascii_case(*region, "CN")) return UiLanguage::ZhCn;
  return UiLanguage::En;
}

UiLanguage resolve_ui_language(Locked<Prefs>& prefs, const platform::Locale& locale) {
  auto current = prefs.lock();
  return detect_system_language(current->language, locale);
}

}  // namespace tovenix::core
