#pragma once
// Language preferences from the POSIX locale variables. The environment is read on every call.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locale.h"

namespace tovenix::platform::linux {

class EnvLocale final : public Locale {
 public:
  // LANGUAGE's colon-separated list when it names any language, else the locale of messages.
  std::vector<std::string> preferred_ui_languages() const override;
  // Linux keeps no home region apart from the locale.
  std::optional<std::string> region_name() const override;
  // The first set of LC_ALL, LC_MESSAGES and LANG, as a tag.
  std::optional<std::string> locale_name() const override;
};

// Turns a POSIX locale name into a tag: "zh_TW.UTF-8" -> "zh-TW", "de_DE@euro" -> "de-DE". The
// portable locales ("C", "POSIX", with or without a codeset), empty names and names that are not a
// letter followed by letters, digits, '_' and '-' give none.
std::optional<std::string> locale_tag(std::string_view posix_name);

}  // namespace tovenix::platform::linux
