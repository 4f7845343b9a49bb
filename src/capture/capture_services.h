#pragma once
// Puts the capture subsystem into an assembled application: the entries the core calls.

#include "core/app.h"

namespace tovenix::capture {

// Fills the capture entries of `app.services` that this build provides. Called once, before the shell
// starts; the state it creates lives as long as the process.
void install_capture(core::App& app);

}  // namespace tovenix::capture
