#pragma once
// The user's language and region preferences, as BCP 47-like tags ("zh-TW", "en-US").

#include <optional>
#include <string>
#include <vector>

namespace tovenix::platform {

class Locale {
 public:
  virtual ~Locale() = default;

  // Preferred interface languages, most wanted first.
  virtual std::vector<std::string> preferred_ui_languages() const = 0;
  // The user's home region as a region code ("CN"), when the system keeps one apart from the locale.
  virtual std::optional<std::string> region_name() const = 0;
  // The user's default locale name ("en-US"), when set.
  virtual std::optional<std::string> locale_name() const = 0;
};

}  // namespace tovenix::platform
