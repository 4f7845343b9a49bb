#pragma once
// The overlay's clipboard commands for texts: the loupe's colour notations.

#include "base/result.h"

namespace tovenix::core {
class CommandRegistry;
}

namespace tovenix::capture {

// Attaches the handlers of the commands `copy_text` (main thread) and `copy_color` (task) to `registry`.
Status add_clipboard_commands(core::CommandRegistry& registry);

}  // namespace tovenix::capture
