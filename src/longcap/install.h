#pragma once
// Puts long capture into an assembled application: its commands and the entries the capture session
// calls (the stitched picture for copy and save, the reset, the idle wait).

#include "core/app.h"
#include "core/dispatcher.h"

namespace tovenix::longcap {

void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::longcap
