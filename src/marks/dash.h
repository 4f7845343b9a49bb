#pragma once
// Dash patterns of outlines and strokes, in units of the stroke width (at least 2 pixels).

#include <array>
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
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      period_ += entries_[i] * unit;
      ends_[i] = period_;  // summed in the same order as on_exactly sums them
    }
  }
  bool solid() const { return entries_.empty(); }

  bool on(double position) const {
    if (entries_.empty()) return true;
    // The remainder without fmod, where it is plainly away from every end of an entry: its
    // rounding error is then far too small to move it across one, and the answer is fmod's.
    if (position >= 0 && position < 1e12 * period_) {
      const double n = std::floor(position / period_);
      const double q = position - n * period_;
      const double tolerance = 1e-12 * (position + period_);
      if (q > tolerance && q < period_ - tolerance) {
        bool on = true, clear = true;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
          if (std::fabs(q - ends_[i]) <= tolerance) clear = false;
          if (q < ends_[i]) {
            on = i % 2 == 0;
            break;
          }
        }
        if (clear) return on;
      }
    }
    return on_exactly(position);
  }

 private:
  bool on_exactly(double position) const {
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

  std::span<const double> entries_;
  double unit_;
  double period_ = 0;
  std::array<double, 6> ends_{};  // where each entry ends within a period
};

}  // namespace tovenix::marks
