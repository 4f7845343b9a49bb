#pragma once
// Puts the settings window and the update service into an assembled application.

#include "core/app.h"
#include "core/dispatcher.h"
#include "settings/update_service.h"

namespace tovenix::settings {

// The update host and key this build was made with (build settings).
UpdateConfig built_update_config();

// Attaches the settings and update commands and fills the core's settings entries. Called once, before
// the shell starts; what it creates lives as long as the process.
UpdateService& install(core::App& app, core::CommandRegistry& registry, UpdateConfig config = built_update_config());

}  // namespace tovenix::settings
