/*
 * Computes a help window's corner, in logical pixels beside a source window or in physical pixels
 * for the middle of a monitor.
 */
#include "docs/window_placement.h"

#include <algorithm>

namespace tovenix::docs {

std::optional<LogicalPoint> placement_point(const PlacementSource& source, double width, double height) {
  if (!source.x || !source.y) return std::nullopt;
  const double s = source.scale && *source.scale > 0 ? *source.scale : 1.0;
  // With x = 1800 at scale 1.5 this gives 1256; on a monitor 1920 wide starting at 0, a window 800
  // wide is then pulled back to 1280 - 800 = 480.
  LogicalPoint point{*source.x / s + kPlacementOffset, *source.y / s + kPlacementOffset};
  if (source.monitor) {
    const DesktopRect& m = *source.monitor;
    // All four monitor values are divided by the source window's own scale factor.
    point.x = std::max(std::min(point.x, (double(m.x) + m.width) / s - width), m.x / s);
    point.y = std::max(std::min(point.y, (double(m.y) + m.height) / s - height), m.y / s);
  }
  return point;
}

DesktopPoint centred_on(const tovenix::DesktopRect& monitor, std::int32_t width, std::int32_t height) {
  const tovenix::DesktopRect placed = tovenix::centred_in(monitor, width, height);
  return {placed.x, placed.y};
}

}  // namespace tovenix::docs
