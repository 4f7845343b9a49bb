#pragma once
// The companions of pins: while a pin exists, a 50 ms timer on the main loop samples the pointer and
// runs the edge tick, which gives each pin its tip card (a pin that takes the pointer) or its handle
// (a click-through pin), places it beside the pin and shows it while the pointer rests over the pin
// (over overlapping pins, only the topmost one's). While no companion waits, fades or is held, the
// watcher rests: the timer stops until the pointer moves onto another pin or off the one it is over,
// or the pins change.

#include <optional>
#include <string>
#include <string_view>

#include "core/event_table.h"
#include "pins/pin_geometry.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

inline constexpr std::string_view kCompanionStateEvent = core::events::kCompanionState;

// Starts the watcher unless one runs; one that rests looks again. Any thread.
void start_edge_watcher(PinsContext& ctx);

// Tells the watcher that the pins or the flags their companions show have changed: a resting watcher
// looks again, since the pointer may already be where a companion is now wanted. Any thread.
void wake_edge_watcher(PinsContext& ctx);

// One pass over every pin with the pointer sample (logical). Main thread.
void edge_tick(PinsContext& ctx, const std::optional<LogicalPoint>& pointer);

// {"label","visible","conflict"} for a companion window's own view.
std::string companion_state_json(PinsContext& ctx, std::string_view window);

}  // namespace tovenix::pins
