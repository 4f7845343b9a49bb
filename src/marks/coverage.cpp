#include "marks/coverage.h"

#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace tovenix::marks {

SegmentTest::SegmentTest(Segment s, double half_width, double degenerate_sq)
    : s_(s), half_width_(half_width), dx_(s.bx - s.ax), dy_(s.by - s.ay) {
  len2_ = dx_ * dx_ + dy_ * dy_;
  len_ = std::sqrt(len2_);
  inv_dx_ = dx_ != 0 ? 1 / dx_ : 0;
  inv_dy_ = dy_ != 0 ? 1 / dy_ : 0;
  degenerate_ = len2_ < degenerate_sq;
  // Far above the rounding error of the geometry and of the exact test at these magnitudes.
  slack_ = 1e-9 * (1 + std::fabs(s.ax) + std::fabs(s.ay) + std::fabs(s.bx) + std::fabs(s.by) + std::fabs(half_width));
  // On a row d from a disk's centre, the half chord grows from sqrt(h^2 - d^2) to at most that plus
  // sqrt((h + slack)^2 - h^2) when the radius grows by the slack, and shrinks by no more when it
  // shrinks; one square root per disk and row then bounds both capsules.
  disk_margin_ = std::sqrt(slack_ * (2 * std::fabs(half_width) + slack_)) * 1.01;
}

SpanBox segment_box(const SegmentTest& test, std::uint32_t width, std::uint32_t height) {
  const Segment& s = test.segment();
  const double pad = std::ceil(test.half_width()) + 1;
  return {clip_span(std::floor(std::min(s.ax, s.bx) - pad), std::ceil(std::max(s.ax, s.bx) + pad), width),
          clip_span(std::floor(std::min(s.ay, s.by) - pad), std::ceil(std::max(s.ay, s.by) + pad), height)};
}

SpanBox unite(const SpanBox& a, const SpanBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {{std::min(a.xs.lo, b.xs.lo), std::max(a.xs.hi, b.xs.hi)},
          {std::min(a.ys.lo, b.ys.lo), std::max(a.ys.hi, b.ys.hi)}};
}

CoverageMask::CoverageMask(const SpanBox& box, std::vector<std::uint8_t>& storage) : box_(box), bits_(storage) {
  if (box.empty()) return;
  const auto area = static_cast<std::size_t>((box.xs.hi - box.xs.lo) * (box.ys.hi - box.ys.lo));
  if (bits_.size() < area) bits_.resize(area, 0);
  rows_.assign(static_cast<std::size_t>(box.ys.hi - box.ys.lo), Row{});
}

CoverageMask::CoverageMask(CoverageMask&& other) noexcept
    : box_(other.box_), bits_(other.bits_), rows_(std::move(other.rows_)), owns_(std::exchange(other.owns_, false)) {}

CoverageMask::~CoverageMask() {
  if (!owns_ || box_.empty()) return;
  for (std::int64_t y = box_.ys.lo; y < box_.ys.hi; ++y) {
    const Span r = touched(y);
    if (!r.empty()) std::memset(&bits_[index(r.lo, y)], 0, static_cast<std::size_t>(r.hi - r.lo));
  }
}

void CoverageMask::set_new_run(std::int64_t y, std::int64_t x0, std::int64_t x1) {
  if (x1 <= x0) return;
  Span& full = rows_[static_cast<std::size_t>(y - box_.ys.lo)].full;
  // Runs grow a few columns at a time as segments overlap: short fills go eight bytes at a time
  // (overlapping where they must) rather than through a call.
  const auto fill = [&](std::int64_t a, std::int64_t b) {
    if (a >= b) return;
    std::uint8_t* p = &bits_[index(a, y)];
    const auto n = static_cast<std::size_t>(b - a);
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    if (n >= 8 && n <= 16) {
      std::memcpy(p, &kOnes, 8);
      std::memcpy(p + n - 8, &kOnes, 8);
    } else if (n < 8) {
      for (std::size_t i = 0; i < n; ++i) p[i] = 1;
    } else {
      std::memset(p, 1, n);
    }
  };
  if (x0 <= full.hi && full.lo <= x1 && !full.empty()) {
    // Overlapping or touching the full span: write only what lies outside it, and widen it.
    fill(x0, full.lo);
    fill(full.hi, x1);
    full = {std::min(full.lo, x0), std::max(full.hi, x1)};
  } else {
    fill(x0, x1);
    if (x1 - x0 > full.hi - full.lo) full = {x0, x1};
  }
  touch(y, x0, x1);
}

// The row geometry of a capsule (all points within r of the segment): the range of centre
// x-positions on the horizontal line y = cy that lie inside it. The capsule is the union of the two
// end disks and the band between them, and is convex, so its row is one interval. Both capsules a
// row needs, a hair wider and a hair narrower than the half width, come out of one pass (for the
// disks, as bounds around each: a little wider and a little narrower still). Everything that does
// not change from row to row is worked out once per segment: the band's limits are linear in the
// row, and their signs are fixed.
struct Interval {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double a, double b) { lo = std::min(lo, a), hi = std::max(hi, b); }
  bool empty() const { return !(lo <= hi); }
};

struct RowGeometry {
  static constexpr double kInf = std::numeric_limits<double>::infinity();

  double ax, ay, bx, by;
  double h2, ro2, margin;
  bool inner_ok, ends, two_disks, band;
  // The band as ranges of u = x - ax: the projection's (py * pk + plo, py * pk + phi), or for an
  // upright segment the condition 0 <= py * dy <= len2; the cross distance's
  // (py * ck -/+ reach * |1 / dy|), or for a level one the condition |py * dx| <= reach.
  bool upright, level;
  double pk, plo, phi, dy, len2;
  double ck, cross_outer, cross_inner, dx, reach_outer, reach_inner;

  explicit RowGeometry(const SegmentTest& t)
      : ax(t.s_.ax), ay(t.s_.ay), bx(t.s_.bx), by(t.s_.by),
        h2(t.half_width_ * t.half_width_),
        ro2((t.half_width_ + t.slack_) * (t.half_width_ + t.slack_)),
        margin(t.disk_margin_),
        inner_ok(t.half_width_ - t.slack_ >= 0),
        ends(t.ends_),
        two_disks(!t.degenerate_),
        band(!t.degenerate_),
        upright(t.dx_ == 0),
        level(t.dy_ == 0),
        pk(-t.dy_ * t.inv_dx_),
        plo(t.inv_dx_ > 0 ? 0 : t.len2_ * t.inv_dx_),
        phi(t.inv_dx_ > 0 ? t.len2_ * t.inv_dx_ : 0),
        dy(t.dy_),
        len2(t.len2_),
        ck(t.dx_ * t.inv_dy_),
        cross_outer((t.half_width_ + t.slack_) * t.len_ * std::fabs(t.inv_dy_)),
        cross_inner((t.half_width_ - t.slack_) * t.len_ * std::fabs(t.inv_dy_)),
        dx(t.dx_),
        reach_outer((t.half_width_ + t.slack_) * t.len_),
        reach_inner((t.half_width_ - t.slack_) * t.len_) {}

  void row(double cy, Interval& outer, Interval& inner) const {
    const auto disk = [&](double cx, double d) {
      const double d2 = d * d;
      if (!(d2 <= ro2)) return;
      const double half = std::sqrt(std::max(h2 - d2, 0.0));
      outer.add(cx - (half + margin), cx + (half + margin));
      const double half_in = half - margin;
      if (inner_ok && half_in >= 0) inner.add(cx - half_in, cx + half_in);
    };
    if (ends) {
      disk(ax, cy - ay);
      if (two_disks) disk(bx, cy - by);
    }
    if (!band) return;

    const double py = cy - ay;
    double ulo = -kInf, uhi = kInf;
    if (upright) {
      const double q = py * dy;  // the projection, whatever the column
      if (!(q >= 0 && q <= len2)) return;
    } else {
      const double base = py * pk;
      ulo = base + plo, uhi = base + phi;
    }
    if (level) {
      const double c = std::fabs(py * dx);
      if (c <= reach_outer) outer.add(ax + ulo, ax + uhi);
      if (inner_ok && c <= reach_inner) inner.add(ax + ulo, ax + uhi);
      return;
    }
    const double base = py * ck;
    const double olo = std::max(ulo, base - cross_outer), ohi = std::min(uhi, base + cross_outer);
    if (olo <= ohi) outer.add(ax + olo, ax + ohi);
    if (!inner_ok) return;
    const double ilo = std::max(ulo, base - cross_inner), ihi = std::min(uhi, base + cross_inner);
    if (ilo <= ihi) inner.add(ax + ilo, ax + ihi);
  }
};

namespace detail {

void row_runs(const SegmentTest& test, const SpanBox& box, std::int64_t y0, std::int64_t y1, RowRuns* out) {
  // Centres in [lo, hi] are the pixels ceil(lo - 0.5) .. floor(hi - 0.5). The outer capsule holds
  // every centre the exact test can find covered and the inner one only centres it must find
  // covered: the slack between them is far above the rounding of either. Positions are clamped
  // into the box (a column to spare on each side) before they become whole columns.
  const double lo_limit = static_cast<double>(box.xs.lo) - 1, hi_limit = static_cast<double>(box.xs.hi) + 1;
  const auto column = [&](double v, bool up) {
    if (std::isnan(v)) return box.xs.lo;
    const double c = std::clamp(v - 0.5, lo_limit, hi_limit);
    const auto i = static_cast<std::int64_t>(c);  // toward zero
    const auto whole = static_cast<double>(i);
    return up ? i + (c > whole) : i - (c < whole);
  };
  const auto within = [](std::int64_t v, const Span& s) { return std::clamp(v, s.lo, s.hi); };
  const RowGeometry geometry(test);
  for (std::int64_t y = y0; y < y1; ++y) {
    Interval outer, inner;
    geometry.row(static_cast<double>(y) + 0.5, outer, inner);
    RowRuns& runs = out[y - y0];
    runs = {0, 0, 0, 0};
    if (outer.empty()) continue;
    const Span o{within(column(outer.lo, true), box.xs), within(column(outer.hi, false) + 1, box.xs)};
    runs.outer_lo = o.lo, runs.outer_hi = o.hi;
    if (inner.empty()) continue;
    // The inner ends lie a hair inside the outer ones, so their columns are nearly always the
    // same: step in from the outer columns while the centres fall short of the inner ends.
    Span in = o;
    while (in.lo < in.hi && static_cast<double>(in.lo) + 0.5 < inner.lo) ++in.lo;
    while (in.lo < in.hi && static_cast<double>(in.hi) - 0.5 > inner.hi) --in.hi;
    runs.inner_lo = in.lo, runs.inner_hi = in.hi;
  }
}

Span capsule_rows(const SegmentTest& test, const SpanBox& box) {
  const Segment& s = test.segment();
  const double reach = test.half_width() + test.slack();
  const double top = std::min(s.ay, test.degenerate() ? s.ay : s.by) - reach;
  const double bottom = std::max(s.ay, test.degenerate() ? s.ay : s.by) + reach;
  // Centres y + 0.5 in [top, bottom]; a row more on each side for the rounding of these sums.
  const Span rows = clip_span(std::ceil(top - 0.5) - 1, std::floor(bottom - 0.5) + 1, box.ys.hi);
  return {std::max(rows.lo, box.ys.lo), std::min(rows.hi, box.ys.hi)};
}

}  // namespace detail
}  // namespace tovenix::marks
