#pragma once
// The page commands of pins, attached to the command registry.

#include "base/result.h"
#include "core/dispatcher.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

Status add_pin_commands(core::CommandRegistry& registry, PinsContext& ctx);

}  // namespace tovenix::pins
