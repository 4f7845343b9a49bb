#pragma once
// The page's commands for hints and notices, and the entries the core calls to raise them.

#include "base/result.h"
#include "core/app.h"
#include "core/dispatcher.h"

namespace tovenix::capture {

// Attaches `current_hint`, `current_notice` and `dismiss_notice` to `registry`.
Status add_hint_and_notice_commands(core::CommandRegistry& registry);

// Fills `app.services.show_hint` and `show_notice` and adds the commands to the program's registry.
// Called once while the application is assembled.
void install_hints_and_notices(core::App& app);

}  // namespace tovenix::capture
