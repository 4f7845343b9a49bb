#pragma once
// The interface language: the user's setting, or the system's choice between English and Simplified
// Chinese when the setting is none.

#include <optional>

#include "base/lock.h"
#include "core/prefs.h"

namespace tovenix::platform {
class Locale;
}

namespace tovenix::core {

// The setting itself; with none, "zh-CN" when the first preferred interface language is Chinese or the
// user's region is China, "en" otherwise. Takes no lock.
UiLanguage detect_system_language(std::optional<UiLanguage> setting, const platform::Locale& locale);

// `detect_system_language` for the language in the settings, asked afresh on every call (the system's
// languages may change while the program runs). Holds the prefs lock while asking.
UiLanguage resolve_ui_language(Locked<Prefs>& prefs, const platform::Locale& locale);

}  // namespace tovenix::core
