#pragma once
// Changing a pin: zoom, opacity, the text card's size, rotation and flips, and moving it with the
// pointer. Each change is stored in the record first; the window follows on the main thread.

#include <string>

#include "base/result.h"
#include "pins/pin_metrics.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

Result<PinMetrics> zoom_pin_steps(PinsContext& ctx, const std::string& label, double delta);
Result<PinMetrics> set_pin_scale(PinsContext& ctx, const std::string& label, double scale);
Result<PinMetrics> fade_pin_steps(PinsContext& ctx, const std::string& label, double delta);
// The wheel over a pin: fades while the Control key is down, else zooms.
Result<PinMetrics> route_pin_wheel(PinsContext& ctx, const std::string& label, double delta);
Result<PinMetrics> fit_pin_content(PinsContext& ctx, const std::string& label, double width, double height);

enum class Turn { Clockwise, CounterClockwise, FlipHorizontal, FlipVertical, Straighten };
Result<PinMetrics> turn_pin(PinsContext& ctx, const std::string& label, Turn turn);

Status pin_drag_begin(PinsContext& ctx, const std::string& label);
void pin_drag_end(PinsContext& ctx);

// Sets (with a label) or releases (without one, for every held pin) the companion hold.
void hold_pin_companions(PinsContext& ctx, const std::optional<std::string>& label, bool held);

}  // namespace tovenix::pins
