#pragma once
// The interface language as pages read and choose it: `get_language` answers the language in force
// with the choices, `set_language` saves a choice, refreshes the tray's texts and tells every window.

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::core {

// Attaches `get_language` and `set_language` to `registry`.
Status add_language_commands(CommandRegistry& registry);

}  // namespace tovenix::core
