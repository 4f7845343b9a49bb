#pragma once
// The page's commands for hints and notices.

#include "base/result.h"
#include "core/app.h"
#include "core/dispatcher.h"

namespace tovenix::capture {

// Attaches `current_hint`, `current_notice` and `dismiss_notice` to `registry`.
Status add_hint_and_notice_commands(core::CommandRegistry& registry);

}  // namespace tovenix::capture
