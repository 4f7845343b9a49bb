#pragma once
// Which pixel centres lie within a distance of a line segment: the shared test of pen strokes, line
// bodies, head polylines and erase brushes, and the mask that gathers a whole stroke.
//
// A pixel (x, y) stands for its centre (x + 0.5, y + 0.5). A segment A-B covers it when the distance
// from the centre to the nearest point of the segment is at most the half width; a segment whose
// squared length is below a threshold measures from A alone. Rather than testing every pixel of a
// segment's bounding box, each row's covered run is found from the capsule's geometry; only the
// pixels within a hair of its edge get the exact test, so the result is the per-pixel test's result
// at a cost that follows the covered area, not the box.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "marks/canvas.h"

namespace tovenix::marks {

struct Segment {
  double ax, ay, bx, by;
};

class SegmentTest {
 public:
  // degenerate_sq: the squared length below which the segment measures from A alone.
  SegmentTest(Segment s, double half_width, double degenerate_sq);

  // The exact test; t receives the position along the segment (0 to 1) of the nearest point.
  bool covers(double px, double py, double& t) const {
    if (degenerate_) {
      t = 0;
      const double ex = px - s_.ax, ey = py - s_.ay;
      return std::sqrt(ex * ex + ey * ey) <= half_width_;
    }
    t = std::clamp(((px - s_.ax) * dx_ + (py - s_.ay) * dy_) / len2_, 0.0, 1.0);
    const double ex = px - (s_.ax + t * dx_), ey = py - (s_.ay + t * dy_);
    return std::sqrt(ex * ex + ey * ey) <= half_width_;
  }

  const Segment& segment() const { return s_; }
  double half_width() const { return half_width_; }
  double length() const { return std::sqrt(len2_); }
  bool degenerate() const { return degenerate_; }

 private:
  friend struct RowGeometry;
  Segment s_;
  double half_width_;
  double dx_, dy_, len2_;
  double len_, inv_dx_, inv_dy_;  // for the row geometry: divisions done once per segment
  bool degenerate_;
};

// The pixel box a segment may touch: its bounding box widened by ceil(half width) + 1, clipped to the
// frame.
struct PixelBox {
  Span xs, ys;
  bool empty() const { return xs.empty() || ys.empty(); }
};
PixelBox segment_box(const SegmentTest& test, std::uint32_t width, std::uint32_t height);
PixelBox unite(const PixelBox& a, const PixelBox& b);

// Calls run(y, x_begin, x_end) for the covered pixels of each row of the box, in runs. A caller
// gathering a union may pass known(x, y), true for pixels it already holds: those are taken as
// covered without a test, which changes no union and spares most tests where segments overlap.
template <class Run, class Known>
void for_each_covered_run(const SegmentTest& test, const PixelBox& box, Run&& run, Known&& known);
template <class Run>
void for_each_covered_run(const SegmentTest& test, const PixelBox& box, Run&& run) {
  for_each_covered_run(test, box, run, [](std::int64_t, std::int64_t) { return false; });
}

// Calls pixel(x, y, t) for every covered pixel of the box, with the nearest point's position t.
template <class Pixel>
void for_each_covered_pixel(const SegmentTest& test, const PixelBox& box, Pixel&& pixel);

// One byte per pixel of a box of the frame, kept in storage the caller lends (and may lend again
// once the mask is gone).
class CoverageMask {
 public:
  CoverageMask(const PixelBox& box, std::vector<std::uint8_t>& storage);
  bool empty() const { return bits_.empty(); }
  void set(std::int64_t x, std::int64_t y) { bits_[index(x, y)] = 1; }
  void set_run(std::int64_t y, std::int64_t x0, std::int64_t x1);
  bool test(std::int64_t x, std::int64_t y) const { return bits_[index(x, y)] != 0; }
  const PixelBox& box() const { return box_; }
  // Calls f(x, y) for every set pixel, row by row.
  template <class F>
  void for_each(F&& f) const {
    const std::int64_t w = box_.xs.hi - box_.xs.lo;
    const std::uint8_t* row = bits_.data();
    for (std::int64_t y = box_.ys.lo; y < box_.ys.hi; ++y, row += w)
      for (std::int64_t i = 0; i < w; ++i)
        if (row[i]) f(box_.xs.lo + i, y);
  }

 private:
  std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>((y - box_.ys.lo) * (box_.xs.hi - box_.xs.lo) + (x - box_.xs.lo));
  }
  PixelBox box_;
  std::vector<std::uint8_t>& bits_;
};

namespace detail {
// The pixel columns of row y whose centres may be covered (outer) and surely are (inner), as
// half-open spans inside the box's columns.
struct RowRuns {
  Span outer, inner;
};
RowRuns row_runs(const SegmentTest& test, const PixelBox& box, std::int64_t y);
}  // namespace detail

template <class Run, class Known>
void for_each_covered_run(const SegmentTest& test, const PixelBox& box, Run&& run, Known&& known) {
  double t = 0;
  for (std::int64_t y = box.ys.lo; y < box.ys.hi; ++y) {
    const auto [outer, inner] = detail::row_runs(test, box, y);
    if (outer.empty()) continue;
    const double cy = static_cast<double>(y) + 0.5;
    std::int64_t start = -1;
    for (std::int64_t x = outer.lo; x < outer.hi; ++x) {
      if (!inner.empty() && x == inner.lo) {  // the sure part needs no test
        if (start < 0) start = x;
        x = inner.hi - 1;
        continue;
      }
      if (known(x, y) || test.covers(static_cast<double>(x) + 0.5, cy, t)) {
        if (start < 0) start = x;
      } else if (start >= 0) {
        run(y, start, x);
        start = -1;
      }
    }
    if (start >= 0) run(y, start, outer.hi);
  }
}

template <class Pixel>
void for_each_covered_pixel(const SegmentTest& test, const PixelBox& box, Pixel&& pixel) {
  double t = 0;
  for (std::int64_t y = box.ys.lo; y < box.ys.hi; ++y) {
    const Span outer = detail::row_runs(test, box, y).outer;
    const double cy = static_cast<double>(y) + 0.5;
    for (std::int64_t x = outer.lo; x < outer.hi; ++x)
      if (test.covers(static_cast<double>(x) + 0.5, cy, t)) pixel(x, y, t);
  }
}

}  // namespace tovenix::marks
