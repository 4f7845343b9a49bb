#pragma once
// Translatable messages for the page: "i18n:" + key, optionally "?" + name "=" + the percent-encoded
// value, optionally "#" + a detail text. The page translates the key and shows the detail beneath.

#include <optional>
#include <string>
#include <string_view>

namespace tovenix {

struct I18nParam {
  std::string_view name;
  std::string_view value;
};

std::string build_i18n_message(std::string_view key, std::optional<I18nParam> param = std::nullopt,
                               std::optional<std::string_view> fallback = std::nullopt);

}  // namespace tovenix
