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
#include <cstring>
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
    t = position(px, py);
    if (degenerate_) {
      const double ex = px - s_.ax, ey = py - s_.ay;
      return std::sqrt(ex * ex + ey * ey) <= half_width_;
    }
    const double ex = px - (s_.ax + t * dx_), ey = py - (s_.ay + t * dy_);
    return std::sqrt(ex * ex + ey * ey) <= half_width_;
  }

  // The position along the segment (0 to 1) of the point nearest to (px, py), as covers finds it.
  double position(double px, double py) const {
    if (degenerate_) return 0;
    return std::clamp(((px - s_.ax) * dx_ + (py - s_.ay) * dy_) / len2_, 0.0, 1.0);
  }

  const Segment& segment() const { return s_; }
  double half_width() const { return half_width_; }
  double length() const { return std::sqrt(len2_); }
  bool degenerate() const { return degenerate_; }
  // Leaves the end disks out of the row search (covers is unchanged): for a caller that covers
  // the disks around the segment's ends itself, once for each point a path shares between two
  // segments, and wants only the band between them found row by row.
  void leave_out_ends() { ends_ = false; }
  // How far the row search widens and narrows the capsule around the exact test.
  double slack() const { return slack_; }

 private:
  friend struct RowGeometry;
  Segment s_;
  double half_width_;
  double dx_, dy_, len2_;
  double len_, inv_dx_, inv_dy_;  // for the row geometry: divisions done once per segment
  double slack_;                  // how far the row geometry widens and narrows the capsule
  double disk_margin_;            // how far that moves the edge of an end disk along a row, at most
  bool degenerate_;
  bool ends_ = true;  // the row search includes the end disks
};

// A box of frame pixels as the rasteriser works on it: two half-open spans of signed 64-bit indices, so
// that widening, uniting and intersecting never wrap before the result is clipped to the frame.
struct SpanBox {
  Span xs, ys;
  bool empty() const { return xs.empty() || ys.empty(); }
};
// The pixel box a segment may touch: its bounding box widened by ceil(half width) + 1, clipped to the
// frame.
SpanBox segment_box(const SegmentTest& test, std::uint32_t width, std::uint32_t height);
SpanBox unite(const SpanBox& a, const SpanBox& b);

// Calls run(y, x_begin, x_end) for the covered pixels of each row of the box, in runs. A caller
// gathering a union may pass known(x, y), true for pixels it already holds: those are taken as
// covered without a test, which changes no union and spares most tests where segments overlap.
template <class Run, class Known>
void for_each_covered_run(const SegmentTest& test, const SpanBox& box, Run&& run, Known&& known);
template <class Run>
void for_each_covered_run(const SegmentTest& test, const SpanBox& box, Run&& run) {
  for_each_covered_run(test, box, run, [](std::int64_t, std::int64_t) { return false; });
}

// One byte per pixel of a box of the frame, kept in storage the caller lends (and may lend again
// once the mask is gone, to one mask at a time). Each row also keeps the span of columns it has
// set, so that walking the mask skips what was never touched, and a mask clears only those spans
// when it goes: the storage is all zero between masks, and a new mask need not clear its box.
class CoverageMask {
 public:
  CoverageMask(const SpanBox& box, std::vector<std::uint8_t>& storage);
  CoverageMask(CoverageMask&& other) noexcept;
  CoverageMask(const CoverageMask&) = delete;
  CoverageMask& operator=(const CoverageMask&) = delete;
  ~CoverageMask();
  bool empty() const { return box_.empty(); }
  void set(std::int64_t x, std::int64_t y) {
    bits_[index(x, y)] = 1;
    touch(y, x, x + 1);
  }
  void set_run(std::int64_t y, std::int64_t x0, std::int64_t x1) {
    const Span& full = rows_[static_cast<std::size_t>(y - box_.ys.lo)].full;
    if (full.lo <= x0 && x1 <= full.hi) return;  // set already (or an empty run)
    set_new_run(y, x0, x1);
  }
  bool test(std::int64_t x, std::int64_t y) const { return bits_[index(x, y)] != 0; }
  const SpanBox& box() const { return box_; }
  // The columns row y has set lie in this span (it may hold unset ones).
  Span touched(std::int64_t y) const { return rows_[static_cast<std::size_t>(y - box_.ys.lo)].touched; }
  // Calls f(y, x0, x1) for every run of set pixels, row by row.
  template <class F>
  void for_each_run(F&& f) const;
  // Calls f(x, y) for every set pixel, row by row.
  template <class F>
  void for_each(F&& f) const {
    for_each_run([&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
      for (std::int64_t x = x0; x < x1; ++x) f(x, y);
    });
  }

 private:
  std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>((y - box_.ys.lo) * (box_.xs.hi - box_.xs.lo) + (x - box_.xs.lo));
  }
  void set_new_run(std::int64_t y, std::int64_t x0, std::int64_t x1);
  void touch(std::int64_t y, std::int64_t x0, std::int64_t x1) {
    Span& r = rows_[static_cast<std::size_t>(y - box_.ys.lo)].touched;
    if (r.empty()) r = {x0, x1};
    else r = {std::min(r.lo, x0), std::max(r.hi, x1)};
  }
  struct Row {
    Span touched;  // every set column lies here
    Span full;     // every column here is set: runs inside it need no writing
  };
  SpanBox box_;
  std::vector<std::uint8_t>& bits_;
  std::vector<Row> rows_;
  bool owns_ = true;  // this mask clears the storage when it goes
};

template <class F>
void CoverageMask::for_each_run(F&& f) const {
  if (box_.empty()) return;
  const std::int64_t w = box_.xs.hi - box_.xs.lo;
  // Eight bytes at a time across the stretches that are all clear or all set.
  constexpr std::uint64_t kAllSet = 0x0101010101010101;
  const auto word = [](const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  for (std::int64_t y = box_.ys.lo; y < box_.ys.hi; ++y) {
    const Span r = touched(y);
    if (r.empty()) continue;
    const std::uint8_t* row = bits_.data() + (y - box_.ys.lo) * w - box_.xs.lo;  // indexed by column
    std::int64_t x = r.lo;
    while (x < r.hi) {
      while (x + 8 <= r.hi && word(row + x) == 0) x += 8;
      while (x < r.hi && row[x] == 0) ++x;
      const std::int64_t start = x;
      while (x + 8 <= r.hi && word(row + x) == kAllSet) x += 8;
      while (x < r.hi && row[x] != 0) ++x;
      if (start < x) f(y, start, x);
    }
  }
}

namespace detail {
// The pixel columns of a row whose centres may be covered (outer) and surely are (inner), as
// half-open spans inside the box's columns.
struct RowRuns {
  // Plain numbers rather than spans, so that a batch of them needs no clearing before it is filled.
  std::int64_t outer_lo, outer_hi, inner_lo, inner_hi;
  Span outer() const { return {outer_lo, outer_hi}; }
  Span inner() const { return {inner_lo, inner_hi}; }
};
// The runs of rows y0 .. y1 - 1, into out[0 .. y1 - y0 - 1]: the rows come in batches so that the
// segment's constants stay in registers and the rows' geometry overlaps.
void row_runs(const SegmentTest& test, const SpanBox& box, std::int64_t y0, std::int64_t y1, RowRuns* out);
// The rows of the box whose centres lie within the capsule's reach (a hair more than the half
// width) of the segment's vertical extent: no other row has a covered pixel.
Span capsule_rows(const SegmentTest& test, const SpanBox& box);
}  // namespace detail

template <class Run, class Known>
void for_each_covered_run(const SegmentTest& test, const SpanBox& box, Run&& run, Known&& known) {
  constexpr std::int64_t kBatch = 64;
  detail::RowRuns batch[kBatch];
  double t = 0;
  const Span rows = detail::capsule_rows(test, box);
  for (std::int64_t y0 = rows.lo; y0 < rows.hi; y0 += kBatch) {
    const std::int64_t y1 = std::min(y0 + kBatch, rows.hi);
    detail::row_runs(test, box, y0, y1, batch);
    for (std::int64_t y = y0; y < y1; ++y) {
      const Span outer = batch[y - y0].outer(), inner = batch[y - y0].inner();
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
}

}  // namespace tovenix::marks
