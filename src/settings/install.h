#pragma once
// Puts the settings window and the update service into an assembled application.

#include "core/app.h"
#include "core/dispatcher.h"

namespace tovenix::settings {

// The update host and key this build was made with (build settings).
struct UpdateConfig;
UpdateConfig built_update_config();

// Attaches the settings and update commands and fills the core's settings entries. Called once, before
// the shell starts; what it creates lives as long as the process.
void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::settings
