#include "pins/pin_backdrop.h"

#include <algorithm>
#include <cmath>

#include "pins/pin_geometry.h"

namespace tovenix::pins {

platform::BackdropPlacement pin_picture_placement(const PinMetrics& metrics, double scale) {
  platform::BackdropPlacement placement;
  // The band is the page's, in its pixels: the same rounding as the window's own size.
  placement.inset = to_physical(LogicalSize{kGlow, kGlow}, scale).width;
  placement.quarter_turns = ((metrics.rotate + 45) / 90) % 4;
  placement.flip_x = metrics.flipX;
  placement.flip_y = metrics.flipY;
  placement.opacity = std::isfinite(metrics.opacity) ? std::clamp(metrics.opacity, 0.0, 1.0) : 1.0;
  return placement;
}

}  // namespace tovenix::pins
