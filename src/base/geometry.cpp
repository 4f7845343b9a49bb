/*
 * Rectangle arithmetic for desktop coordinates: scaling, shifting, centring and hit testing, with
 * no shared state.
 */
#include "base/geometry.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace tovenix {

// An unusable scale counts as 1. Each side is at least one pixel: width 0.2 at scale 1.5 still
// gives 1.
DesktopRect desktop_of(const LogicalRect& rect, double scale) {
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  return {
      num::round_to<std::int32_t>(rect.x * scale),
      num::round_to<std::int32_t>(rect.y * scale),
      std::max<std::int32_t>(1, num::round_to<std::int32_t>(rect.width * scale)),
      std::max<std::int32_t>(1, num::round_to<std::int32_t>(rect.height * scale)),
  };
}

DesktopRect relative_to(const DesktopRect& rect, const DesktopRect& origin) {
  // The difference of two 32-bit values may not fit 32 bits, so it is taken in 64 and clamped.
  return {num::saturate_int<std::int32_t>(std::int64_t{rect.x} - origin.x),
          num::saturate_int<std::int32_t>(std::int64_t{rect.y} - origin.y), rect.width, rect.height};
}

DesktopRect centred_in(const DesktopRect& area, std::int32_t width, std::int32_t height) {
  // In 64 bits: an area's far edge may lie beyond what 32 bits hold once added up.
  const auto middle = [](std::int32_t start, std::int32_t span, std::int32_t size) {
    // Start 100, span 50, size 20 gives 115. A size larger than the span begins at the area's
    // start and overhangs the far side.
    const std::int64_t free = std::max<std::int64_t>(0, std::int64_t(span) - size);
    return static_cast<std::int32_t>(start + free / 2);
  };
  return {middle(area.x, area.width, width), middle(area.y, area.height, height), width, height};
}

bool contains(const DesktopRect& area, std::int32_t x, std::int32_t y) {
  // Far edges are exclusive, so an area without width or height contains nothing.
  return x >= area.x && y >= area.y && std::int64_t(x) < std::int64_t(area.x) + area.width &&
         std::int64_t(y) < std::int64_t(area.y) + area.height;
}

}  // namespace tovenix
