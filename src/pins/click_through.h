#pragma once
// Click-through pins: the pointer passes through them to the windows beneath (an emptied input
// shape); the handle beside such a pin, and the fixed exit key, take it out again.

#include <string>

#include "base/result.h"
#include "pins/pin_metrics.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

Result<PinMetrics> set_click_through(PinsContext& ctx, const std::string& label, bool on);
Result<PinMetrics> toggle_click_through(PinsContext& ctx, const std::string& label);
// From a handle label; a label that is not "handle-N" names no pin.
Result<PinMetrics> leave_click_through(PinsContext& ctx, const std::string& handle);
Result<PinMetrics> fade_click_through(PinsContext& ctx, const std::string& handle, double delta);

// The exit key: on its press, the newest untucked pin under the pointer leaves click-through when it
// is click-through. Main thread.
void handle_click_through_shortcut(PinsContext& ctx, bool pressed);

}  // namespace tovenix::pins
