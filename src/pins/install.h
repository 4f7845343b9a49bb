#pragma once
// Puts the pins subsystem into an assembled application.

#include "core/app.h"
#include "core/dispatcher.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

// Makes the pins' state (kept for the life of the process), attaches the pin commands and fills the
// entries through which the core reaches pins (tray items, shortcuts, the exit key). Returns the state.
PinsContext& install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::pins
