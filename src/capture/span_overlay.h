#pragma once
// Stretching the capture overlay over a second screen (`span_overlay_to_second_screen`) and the
// overlay's geometry over its target and that screen, in desktop pixels.

#include <optional>

#include "base/geometry.h"
#include "base/result.h"
#include "capture/capture_state.h"
#include "core/command_args.h"
#include "core/dispatcher.h"

namespace tovenix::capture {

struct SpanGeometry {
  DesktopRect frame;                  // the window rectangle W
  DesktopRect capture_screen;         // the target in physical pixels T
  DesktopRect capture;                // T relative to W
  std::optional<DesktopRect> second;  // the second screen relative to W, while the span is active
};

// The overlay target in physical pixels: each value times the target's scale (1 when the scale is not
// a finite number above 0), rounded half away from zero and saturated into 32 bits; width and height
// at least 1.
DesktopRect physical_target(const OverlayTarget& target);

// The overlay's geometry over the target and, when `span` is given, a second screen. Every sum and
// difference is taken in 64 bits and saturated into 32, so no rectangle from the page can overflow.
SpanGeometry span_geometry(const OverlayTarget& target, const std::optional<DesktopRect>& span);

// Stretches the capture overlay over a second screen (physical: x, y, width, height), or back over its
// own monitor (none, or a width or height of 0). Error `kNothingCapturedText` without a capture.
Result<core::Reply> span_overlay_to_second_screen(core::CommandContext& ctx, std::optional<core::Int32x4> physical);

}  // namespace tovenix::capture
