#include "base/geometry.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace tovenix {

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
  return {num::saturate_int<std::int32_t>(std::int64_t{rect.x} - origin.x),
          num::saturate_int<std::int32_t>(std::int64_t{rect.y} - origin.y), rect.width, rect.height};
}

}  // namespace tovenix
