#include "marks/coverage.h"

#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "base/numeric.h"

namespace tovenix::marks {

SegmentTest::SegmentTest(Segment s, double half_width, double degenerate_sq)
    : s_(s), half_width_(half_width), dx_(s.bx - s.ax), dy_(s.by - s.ay) {
  len2_ = dx_ * dx_ + dy_ * dy_;
  len_ = std::sqrt(len2_);
  inv_dx_ = dx_ != 0 ? 1 / dx_ : 0;
  inv_dy_ = dy_ != 0 ? 1 / dy_ : 0;
  degenerate_ = len2_ < degenerate_sq;
}

PixelBox segment_box(const SegmentTest& test, std::uint32_t width, std::uint32_t height) {
  const Segment& s = test.segment();
  const double pad = std::ceil(test.half_width()) + 1;
  return {clip_span(std::floor(std::min(s.ax, s.bx) - pad), std::ceil(std::max(s.ax, s.bx) + pad), width),
          clip_span(std::floor(std::min(s.ay, s.by) - pad), std::ceil(std::max(s.ay, s.by) + pad), height)};
}

PixelBox unite(const PixelBox& a, const PixelBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {{std::min(a.xs.lo, b.xs.lo), std::max(a.xs.hi, b.xs.hi)},
          {std::min(a.ys.lo, b.ys.lo), std::max(a.ys.hi, b.ys.hi)}};
}

CoverageMask::CoverageMask(const PixelBox& box, std::vector<std::uint8_t>& storage) : box_(box), bits_(storage) {
  bits_.assign(box.empty() ? 0 : static_cast<std::size_t>((box.xs.hi - box.xs.lo) * (box.ys.hi - box.ys.lo)), 0);
}

void CoverageMask::set_run(std::int64_t y, std::int64_t x0, std::int64_t x1) {
  if (x1 > x0) std::memset(&bits_[index(x0, y)], 1, static_cast<std::size_t>(x1 - x0));
}

// The row geometry of a capsule (all points within r of the segment): the range of centre
// x-positions on the horizontal line y = cy that lie inside it. The capsule is the union of the two
// end disks and the band between them, and is convex, so its row is one interval. Both capsules a
// row needs, a hair wider and a hair narrower than the half width, come out of one pass.
struct Interval {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double a, double b) { lo = std::min(lo, a), hi = std::max(hi, b); }
  bool empty() const { return !(lo <= hi); }
};

struct RowGeometry {
  static void capsule_rows(const SegmentTest& t, double slack, double cy, Interval& outer, Interval& inner) {
    const double ro = t.half_width_ + slack, ri = t.half_width_ - slack;
    const Segment& s = t.s_;
    const auto disk = [&](double cx, double cyc) {
      const double d = cy - cyc, d2 = d * d;
      if (!(d2 <= ro * ro)) return;
      const double half = std::sqrt(ro * ro - d2);
      outer.add(cx - half, cx + half);
      if (ri >= 0 && d2 <= ri * ri) {
        const double half_in = std::sqrt(ri * ri - d2);
        inner.add(cx - half_in, cx + half_in);
      }
    };
    disk(s.ax, s.ay);
    if (t.degenerate_) return;
    disk(s.bx, s.by);

    // The band: 0 <= projection <= len^2 and |cross| <= r * len, each linear in u = x - ax.
    const double py = cy - s.ay;
    double ulo = -std::numeric_limits<double>::infinity(), uhi = -ulo;
    if (t.dx_ == 0) {
      if (!(-py * t.dy_ <= 0 && 0 <= t.len2_ - py * t.dy_)) return;
    } else {
      double a = -py * t.dy_ * t.inv_dx_, b = (t.len2_ - py * t.dy_) * t.inv_dx_;
      if (a > b) std::swap(a, b);
      ulo = a, uhi = b;
    }
    const auto cross = [&](double r, Interval& into) {
      if (!(r >= 0)) return;
      double lo = ulo, hi = uhi;
      const double c = py * t.dx_, reach = r * t.len_;
      if (t.dy_ == 0) {
        if (!(std::fabs(c) <= reach)) return;
      } else {
        double a = (c - reach) * t.inv_dy_, b = (c + reach) * t.inv_dy_;
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a), hi = std::min(hi, b);
      }
      if (lo <= hi) into.add(s.ax + lo, s.ax + hi);
    };
    cross(ro, outer);
    cross(ri, inner);
  }
};

namespace detail {

RowRuns row_runs(const SegmentTest& test, const PixelBox& box, std::int64_t y) {
  const Segment& s = test.segment();
  const double h = test.half_width();
  // Far above the rounding error of the geometry and of the exact test at these magnitudes.
  const double slack =
      1e-9 * (1 + std::fabs(s.ax) + std::fabs(s.ay) + std::fabs(s.bx) + std::fabs(s.by) + std::fabs(h));
  const double cy = static_cast<double>(y) + 0.5;
  RowRuns runs;
  Interval outer, inner;
  RowGeometry::capsule_rows(test, slack, cy, outer, inner);
  if (outer.empty()) return runs;
  // Centres in [lo, hi] are the pixels ceil(lo - 0.5) .. floor(hi - 0.5); one more on each side
  // costs two tests and absorbs any doubt about the edges.
  const auto column = [](double v, const Span& within) {
    return static_cast<std::int64_t>(num::clamp(v, static_cast<double>(within.lo), static_cast<double>(within.hi)));
  };
  runs.outer = {column(std::ceil(outer.lo - 0.5) - 1, box.xs), column(std::floor(outer.hi - 0.5) + 2, box.xs)};
  if (!inner.empty())
    runs.inner = {column(std::ceil(inner.lo - 0.5), runs.outer), column(std::floor(inner.hi - 0.5) + 1, runs.outer)};
  return runs;
}

}  // namespace detail
}  // namespace tovenix::marks
