#pragma once
// The four commands the dispatcher handles itself: the permission answers this system gives without
// asking anyone, and the desktop's microphone settings. They run on the main thread after their
// arguments are decoded; every other command's handler is its subsystem's (see its install()).

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::core {

// Attaches the four handlers; every CommandRegistry does this when it is made.
Status add_dispatcher_commands(CommandRegistry& registry);

}  // namespace tovenix::core
