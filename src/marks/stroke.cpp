#include "marks/stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "marks/coverage.h"
#include "marks/dash.h"
#include "marks/run_painter.h"

namespace tovenix::marks {
namespace {

constexpr double kStrokeDegenerateSq = 0.01;
constexpr double kHeadDegenerateSq = 1e-9;
constexpr double kMaxStampedHalfWidth = 256;

std::vector<SegmentTest> segments_of(std::span<const PointI> points, double half_width) {
  std::vector<SegmentTest> out;
  if (points.size() == 1) {
    const double x = points[0].x, y = points[0].y;
    out.emplace_back(Segment{x, y, x, y}, half_width, kStrokeDegenerateSq);
  }
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    out.emplace_back(Segment{static_cast<double>(points[i].x), static_cast<double>(points[i].y),
                             static_cast<double>(points[i + 1].x), static_cast<double>(points[i + 1].y)},
                     half_width, kStrokeDegenerateSq);
  return out;
}

// The pixels a segment covers from one of its end points: those whose centre lies within h of
// that point. The points are whole pixel corners and the centres lie half a pixel off them, so the
// offsets from a point to a centre are exact, and the test is the very sum the segment's own test
// works out when its nearest point is that end. The disk is therefore the same around every point:
// one run of columns for each row offset, worked out once per stroke.
//
// Stamping the disks and then searching each segment's band (its pixels whose nearest point lies
// between the ends) covers exactly the pixels of the segments' own tests. A centre that a segment
// reaches with its nearest point strictly between the ends but a rounding away from an end lies
// within h of that end as well: squared distances from a corner to a centre are whole numbers and
// a half, and h squared is a whole number or a whole number and a quarter, so no centre lies
// nearer to the edge of a disk than a quarter in the squares, far beyond any rounding.
void stamp_point_disks(CoverageMask& mask, std::span<const PointI> points, double h) {
  const auto reach = static_cast<std::int64_t>(std::ceil(h)) + 1;
  struct Row {
    std::int64_t lo = 0, hi = 0;  // column offsets [lo, hi) from the point
  };
  std::vector<Row> rows(static_cast<std::size_t>(2 * reach + 1));
  for (std::int64_t k = -reach; k <= reach; ++k) {
    Row& row = rows[static_cast<std::size_t>(k + reach)];
    const double ey = static_cast<double>(k) + 0.5;
    for (std::int64_t j = -reach; j <= reach; ++j) {
      const double ex = static_cast<double>(j) + 0.5;
      if (!(std::sqrt(ex * ex + ey * ey) <= h)) continue;
      if (row.lo == row.hi) row.lo = j;
      row.hi = j + 1;
    }
  }
  const SpanBox& box = mask.box();
  for (const PointI& p : points) {
    for (std::int64_t k = -reach; k <= reach; ++k) {
      const Row& row = rows[static_cast<std::size_t>(k + reach)];
      const std::int64_t y = std::int64_t{p.y} + k;
      if (row.lo == row.hi || y < box.ys.lo || y >= box.ys.hi) continue;
      const std::int64_t x0 = std::max(std::int64_t{p.x} + row.lo, box.xs.lo);
      const std::int64_t x1 = std::min(std::int64_t{p.x} + row.hi, box.xs.hi);
      if (x0 < x1) mask.set_run(y, x0, x1);
    }
  }
}

void fill_polygon(const Canvas& picture, const std::vector<PointF>& pts, Rgba color) {
  if (pts.size() < 3) return;
  double minx = pts[0].x, maxx = minx, miny = pts[0].y, maxy = miny;
  for (const auto& p : pts) {
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  }
  const Span xs = clip_span(std::floor(minx), std::ceil(maxx), picture.width);
  const Span ys = clip_span(std::floor(miny), std::ceil(maxy), picture.height);
  for (std::int64_t y = ys.lo; y < ys.hi; ++y) {
    const double cy = static_cast<double>(y) + 0.5;
    for (std::int64_t x = xs.lo; x < xs.hi; ++x) {
      const double cx = static_cast<double>(x) + 0.5;
      bool inside = false;
      for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const double xi = pts[i].x, yi = pts[i].y, xj = pts[j].x, yj = pts[j].y;
        if ((cy < yi) != (cy < yj) && cx < (cy - yi) * (xj - xi) / (yj - yi) + xi) inside = !inside;
      }
      if (inside) write_pixel(picture.at(x, y), color, Blend::opaque);
    }
  }
}

void stroke_polyline(const Canvas& picture, const HeadPolyline& line, Rgba color) {
  if (line.points.size() < 2) return;
  const double h = std::max(0.5 * line.width, 0.5);
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    const SegmentTest test({line.points[i].x, line.points[i].y, line.points[i + 1].x, line.points[i + 1].y},
                           h, kHeadDegenerateSq);
    for_each_covered_run(test, segment_box(test, picture.width, picture.height),
                         [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
                           for (std::int64_t x = x0; x < x1; ++x)
                             write_pixel(picture.at(x, y), color, Blend::opaque);
                         });
  }
}

void fill_disk(const Canvas& picture, const HeadDisk& disk, Rgba color) {
  const double pad = std::ceil(disk.radius) + 1;
  const double rx = std::round(disk.cx), ry = std::round(disk.cy);
  const Span xs = clip_span(rx - pad, rx + pad, picture.width);
  const Span ys = clip_span(ry - pad, ry + pad, picture.height);
  for (std::int64_t y = ys.lo; y < ys.hi; ++y) {
    const double dy = static_cast<double>(y) + 0.5 - disk.cy;
    for (std::int64_t x = xs.lo; x < xs.hi; ++x) {
      const double dx = static_cast<double>(x) + 0.5 - disk.cx;
      if (std::sqrt(dx * dx + dy * dy) <= disk.radius) write_pixel(picture.at(x, y), color, Blend::opaque);
    }
  }
}

}  // namespace

void draw_stroke(const Canvas& picture, std::span<const PointI> points, std::uint32_t stroke, Rgba color,
                 bool highlight, FillStyle blend, LineStyle line) {
  Scratch scratch;
  draw_stroke(picture, points, stroke, color, highlight, blend, line, scratch);
}

void draw_stroke(const Canvas& picture, std::span<const PointI> points, std::uint32_t stroke, Rgba color,
                 bool highlight, FillStyle blend, LineStyle line, Scratch& scratch) {
  if (points.empty()) return;
  const double w = stroke == 0 ? 1.0 : static_cast<double>(stroke);
  const double h = highlight ? std::max(1.5 * w, 6.0) : 0.5 * w;
  const DashPattern dashes(highlight ? LineStyle::solid : line, std::max(w, 2.0));

  std::vector<SegmentTest> segments = segments_of(points, h);
  SpanBox all;
  for (const auto& s : segments) all = unite(all, segment_box(s, picture.width, picture.height));
  if (all.empty()) return;
  CoverageMask mask(all, scratch.mask);
  // Each point's disk is stamped once, and the segments look only for the bands between them: a
  // point in the middle of a path would otherwise be measured for both its segments. (Dashes
  // depend on each segment's own positions, so dashed paths keep the whole test per segment; a
  // disk too wide for a table, far beyond any stroke the marks allow, keeps it as well.)
  const bool stamped = dashes.solid() && h <= kMaxStampedHalfWidth;
  if (stamped) {
    stamp_point_disks(mask, points, h);
    for (auto& s : segments) s.leave_out_ends();
  }

  // A pixel the mask already holds counts whatever another segment finds for it, so it is taken as
  // covered without a test.
  const auto known = [&](std::int64_t x, std::int64_t y) { return mask.test(x, y); };
  double before = 0;  // length of the path before the current segment, for the dash positions
  for (const auto& s : segments) {
    const SpanBox box = segment_box(s, picture.width, picture.height);
    const double length = s.length();
    if (!box.empty() && !(stamped && s.degenerate())) {  // a repeated point is its disk alone
      if (dashes.solid()) {
        for_each_covered_run(
            s, box, [&](std::int64_t y, std::int64_t x0, std::int64_t x1) { mask.set_run(y, x0, x1); }, known);
      } else {
        for_each_covered_run(
            s, box,
            [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
              const double cy = static_cast<double>(y) + 0.5;
              for (std::int64_t x = x0; x < x1; ++x)
                if (!mask.test(x, y) && dashes.on(s.position(static_cast<double>(x) + 0.5, cy) * length + before))
                  mask.set(x, y);
            },
            known);
      }
    }
    before += length;
  }

  const Blend rule = !highlight ? Blend::opaque : blend == FillStyle::multiply ? Blend::multiply : Blend::highlighter;
  const RunPainter painter(color, rule);
  mask.for_each_run([&](std::int64_t y, std::int64_t x0, std::int64_t x1) { painter.paint(picture.at(x0, y), x1 - x0); });
}

void draw_head(const Canvas& picture, const HeadShape& head, Rgba color) {
  if (const auto* polygon = std::get_if<HeadPolygon>(&head)) return fill_polygon(picture, polygon->points, color);
  if (const auto* line = std::get_if<HeadPolyline>(&head)) return stroke_polyline(picture, *line, color);
  fill_disk(picture, std::get<HeadDisk>(head), color);
}

}  // namespace tovenix::marks
