#pragma once
// What a pin's view is told about its pin, as the "pin-metrics" event and as the replies of the pin
// commands, and the number formats of the pins' log lines.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/event_table.h"
#include "pins/pin_state.h"

namespace tovenix::platform {
class WebviewShell;
}

namespace tovenix::pins {

struct PinMetrics {
  double width = 0, height = 0, scale = 1, opacity = 1;
  bool clickThrough = false, flipX = false, flipY = false;
  std::uint16_t rotate = 0;
  double glow = 12.0;
  bool operator==(const PinMetrics&) const = default;
};

PinMetrics metrics_of(const PinRecord& pin);

// {"width","height","scale","opacity","clickThrough","flipX","flipY","rotate","glow"} in that order.
std::string metrics_json(const PinMetrics& metrics);
// The "pin-metrics" payload: {"label", then the members above}.
std::string metrics_event_json(std::string_view label, const PinMetrics& metrics);

inline constexpr std::string_view kPinMetricsEvent = core::events::kPinMetrics;

// Sends "pin-metrics" to the pin's own window (`label`); a failed emit is dropped.
void emit_pin_metrics(platform::WebviewShell* shell, std::string_view label, const PinMetrics& metrics);

// A number with a fixed count of decimals, for log lines ("12.0", "1.250"); a number that is not
// finite is written as null.
std::string fixed(double value, int decimals);

}  // namespace tovenix::pins
