#pragma once
// Where a help window opens next to the window that asked for it: 56 logical pixels right of and below
// that window's top-left corner, kept on its monitor.

#include <cstdint>
#include <optional>

namespace tovenix::docs {

struct LogicalPoint {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPoint&) const = default;
};

struct DesktopRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct PlacementSource {
  std::optional<double> scale;  // the source window's scale factor; 1.0 when unknown
  std::optional<std::int32_t> x, y;  // its outer position, physical pixels
  std::optional<DesktopRect> monitor;  // the monitor that holds it, physical pixels
};

inline constexpr double kPlacementOffset = 56;

// None when the source position is unknown. With a monitor, the window of `width` x `height` logical
// pixels is kept on it; the minimum is taken first, so on a monitor smaller than the window the
// monitor's left or top edge wins.
std::optional<LogicalPoint> placement_point(const PlacementSource& source, double width, double height);

}  // namespace tovenix::docs
