#pragma once
// Puts the documents, the welcome tour and the user guide into an assembled application.

#include "core/app.h"
#include "core/dispatcher.h"

namespace tovenix::docs {

// Attaches the document, tour and guide commands to `registry` and makes `app.docs` the working
// subsystem (the tour at start-up, the tray's help items). Called once, before the shell starts.
void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::docs
