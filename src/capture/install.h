#pragma once
// Puts screen capture into an assembled application.

#include "core/app.h"

namespace tovenix::capture {

// Attaches the capture, clipboard, hint, notice, snap-target and mark commands to `registry` and, when
// the platform has a display, makes `app.capture` the working subsystem. Called once, before the shell
// starts.
void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::capture
