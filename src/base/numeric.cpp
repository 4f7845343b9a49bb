#include "base/numeric.h"

#include <cmath>

namespace tovenix::num {

double finite_or_zero(double v) { return std::isnan(v) ? 0.0 : v; }

double round_half_away(double v) {
  if (std::isnan(v)) return 0.0;
  return std::round(v);  // std::round already rounds halves away from zero.
}

double clamp(double v, double lo, double hi) {
  if (std::isnan(v) || v < lo) return lo;
  return v > hi ? hi : v;
}

}  // namespace tovenix::num
