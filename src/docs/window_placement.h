#pragma once
// Where a help window opens next to the window that asked for it: 56 logical pixels right of and below
// that window's top-left corner, kept on its monitor; and where one opens when nothing places it: the
// middle of a monitor.

#include <cstdint>
#include <optional>

#include "base/geometry.h"

namespace tovenix::docs {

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

// The outer top-left corner, in physical pixels of the desktop, that puts a window of `width` x
// `height` physical pixels in the middle of `monitor`; a window larger than the monitor keeps its
// top-left corner on it, where its title and close button are.
DesktopPoint centred_on(const tovenix::DesktopRect& monitor, std::int32_t width, std::int32_t height);

}  // namespace tovenix::docs
