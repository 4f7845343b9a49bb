#pragma once
// Dash patterns of outlines and strokes, in units of the stroke width (at least 2 pixels).

#include <cmath>
#include <cstdint>
#include <span>

#include "marks/mark.h"

namespace tovenix::marks {

// The on and off lengths of a style, starting with on; empty for solid.
inline std::span<const double> dash_pattern(LineStyle style) {
  static constexpr double kDash[] = {4, 3};
  static constexpr double kDot[] = {1, 1.6};
  static constexpr double kDashDot[] = {4, 2, 1, 2};
  static constexpr double kDashDotDot[] = {4, 2, 1, 2, 1, 2};
  switch (style) {
    case LineStyle::dash: return kDash;
    case LineStyle::dot: return kDot;
    case LineStyle::dashdot: return kDashDot;
    case LineStyle::dashdotdot: return kDashDotDot;
    case LineStyle::solid: break;
  }
  return {};
}

// Whether the position (in pixels along the outline or path) falls on a dash.
class DashPattern {
 public:
  DashPattern(LineStyle style, double unit) : entries_(dash_pattern(style)), unit_(unit) {
    for (double e : entries_) period_ += e * unit;
  }
  bool solid() const { return entries_.empty(); }
  bool on(double position) const {
    if (entries_.empty()) return true;
    double q = std::fmod(position, period_);
    if (q < 0) q += period_;
    double end = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const double start = end;
      end += entries_[i] * unit_;
      if (i % 2 == 0 && start <= q && q < end) return true;
    }
    return false;
  }

 private:
  std::span<const double> entries_;
  double unit_;
  double period_ = 0;
};

}  // namespace tovenix::marks
