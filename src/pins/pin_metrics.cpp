/*
 * Copies a pin's record into a plain metrics value and writes that as JSON, either as a bare reply
 * or as an event for the pin's own window. Both forms share one member writer, so they cannot
 * drift apart.
 */
#include "pins/pin_metrics.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/webview_shell.h"

namespace tovenix::pins {
namespace {

void add_members(nlohmann::ordered_json& out, const PinMetrics& m) {
  out["width"] = m.width;
  out["height"] = m.height;
  out["scale"] = m.scale;
  out["opacity"] = m.opacity;
  out["clickThrough"] = m.clickThrough;
  out["flipX"] = m.flipX;
  out["flipY"] = m.flipY;
  out["rotate"] = m.rotate;
  out["glow"] = m.glow;
}

}  // namespace

// The glow is not kept in the record: it is 12.0 whichever pin is asked about.
PinMetrics metrics_of(const PinRecord& pin) {
  return {pin.width, pin.height, pin.scale, pin.opacity, pin.clickThrough, pin.flipX, pin.flipY, pin.rotate, 12.0};
}

std::string metrics_json(const PinMetrics& metrics) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  add_members(out, metrics);
  return out.dump();
}

std::string metrics_event_json(std::string_view label, const PinMetrics& metrics) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // Added first because an ordered object writes its members in the order they were set.
  out["label"] = std::string(label);
  add_members(out, metrics);
  return out.dump();
}

void emit_pin_metrics(platform::WebviewShell* shell, std::string_view label, const PinMetrics& metrics) {
  // Only the pin's own view shows its metrics.
  if (shell) (void)shell->emit_to(label, kPinMetricsEvent, metrics_event_json(label, metrics));
}

std::string fixed(double value, int decimals) {
  // printf would give inf or nan, which JSON has no form for.
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace tovenix::pins
