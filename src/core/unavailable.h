#pragma once
// The one rule for a subsystem this build lacks: the core's call still returns normally and writes one
// "unavailable" line, so the log shows which entry was missing and nothing else happens.

#include <string_view>

namespace tovenix::core {

// Writes "unavailable" with "service" the entry's name and, when the entry was asked to show an
// "i18n:" message, "key" that message's key.
void note_missing_service(std::string_view entry, std::string_view message = {});

}  // namespace tovenix::core
