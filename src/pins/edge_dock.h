#pragma once
// Tucking a pin against the nearer left or right edge of its screen: its window hides and an edge tab
// takes its place; a click on the tab brings the pin back where it was.

#include <string>

#include "base/result.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

Status tuck_pin(PinsContext& ctx, const std::string& label);
// From an edge tab label; a label that is not "edge-N" names no pin.
Status untuck_pin(PinsContext& ctx, const std::string& edge);
// True when the tab is at the left edge.
Result<bool> edge_side(PinsContext& ctx, const std::string& edge);

}  // namespace tovenix::pins
