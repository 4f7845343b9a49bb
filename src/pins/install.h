#pragma once
// Puts the pins into an assembled application.

#include "core/app.h"

namespace tovenix::pins {

// Makes `app.pins` the working pins subsystem and attaches the pin commands to `registry`. Called
// once, before the shell starts.
void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::pins
