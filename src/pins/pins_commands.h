#pragma once
// The page commands of pins, attached to the command registry.

#include "base/result.h"
#include "core/dispatcher.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

// The error of `pin_pixels` for a text pin (a closed pin answers the pins' closed-pin text).
inline constexpr const char* kPinIsTextError = "This pin is text, not a picture.";
// A picture pin whose window holds no picture (it could not be given the memory for it).
inline constexpr const char* kPinPictureGoneError = "This pin's picture is not available.";

Status add_pin_commands(core::CommandRegistry& registry, PinsContext& ctx);

}  // namespace tovenix::pins
