/*
 * Builds the drawable path of a line and the pieces of its arrow heads. The vertices are first
 * smoothed if a curve is wanted; the resulting length then limits the head size. Each head is
 * shaped from the untrimmed path and reports how much of the body to cut away at its end. The
 * start is handled by reversing the path, so head making and trimming are written for the last
 * point only.
 */
#include "marks/line_path.h"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "base/numeric.h"

namespace tovenix::marks {
namespace {

PointF operator+(PointF a, PointF b) { return {a.x + b.x, a.y + b.y}; }
PointF operator-(PointF a, PointF b) { return {a.x - b.x, a.y - b.y}; }
PointF operator*(double k, PointF a) { return {k * a.x, k * a.y}; }
double length(PointF a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Cardinal spline through the vertices with tangents 0.8 times the neighbours' difference; each pair
// gets 4 to 80 steps, about one every four stage units.
std::vector<PointF> smooth_curve(const std::vector<PointF>& p, double scale) {
  const std::size_t n = p.size();
  std::vector<PointF> out{p.front()};
  // The floor on scale keeps the spacing at 0.4 or more, so the division below cannot be by zero.
  const double spacing = 4.0 * std::max(scale, 0.1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // The first and last vertices stand in for their missing neighbours, which makes the tangents
    // there one-sided.
    const PointF before = i == 0 ? p[0] : p[i - 1];
    const PointF after = i + 2 < n ? p[i + 2] : p[n - 1];
    const double dist = length(p[i + 1] - p[i]);
    // At scale 1 a distance of 100 gives 25 steps, while a distance of 10 gives 3 and is raised to
    // 4.
    const auto k = static_cast<int>(num::clamp(std::ceil(dist / spacing), 4, 80));
    const PointF m0 = 0.8 * (p[i + 1] - before);
    const PointF m1 = 0.8 * (after - p[i]);
    // Starts at 1 because the pair's first point is already in the output. At j = k, h01 is 1 and
    // the other weights are 0, so the curve passes through the vertex.
    for (int j = 1; j <= k; ++j) {
      const double t = static_cast<double>(j) / k;
      const double t2 = t * t, t3 = t2 * t;
      const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t;
      const double h01 = 3 * t2 - 2 * t3, h11 = t3 - t2;
      out.push_back(h00 * p[i] + h10 * m0 + h01 * p[i + 1] + h11 * m1);
    }
  }
  return out;
}

double path_length(const std::vector<PointF>& p) {
  double total = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) total += length(p[i + 1] - p[i]);
  return total;
}

// The cut is the length to remove from the body so that it ends under these pieces.
struct Head {
  std::vector<HeadShape> pieces;
  double cut = 0;
};

// The head whose tip is the path's last point.
Head make_head(const std::vector<PointF>& path, HeadKind kind, double g, double w) {
  const PointF tip = path.back();
  PointF from = path.front();
  // Walks back to the nearest vertex at least 0.6 g from the tip, so that a tiny last segment does
  // not decide the direction. If none is that far, the first point is used.
  for (std::size_t i = path.size() - 1; i-- > 0;) {
    if (length(tip - path[i]) >= 0.6 * g) {
      from = path[i];
      break;
    }
  }
  const double d = length(tip - from);
  // When tip and origin coincide, as on a closed path, a fixed direction avoids dividing by zero.
  const PointF u = d < 1e-6 ? PointF{1, 0} : PointF{(tip.x - from.x) / d, (tip.y - from.y) / d};
  const PointF p{-u.y, u.x};
  const PointF T = tip;
  // Cuts stop short of a filled head's back so that body and head overlap. With g = 10 a triangle
  // reaches back 10 and cuts 8.5; a stealth head has its notch at 7 and cuts 6.
  switch (kind) {
    case HeadKind::triangle:
      return {{HeadPolygon{{T, T - g * u + 0.4 * g * p, T - g * u - 0.4 * g * p}}}, 0.85 * g};
    case HeadKind::open:
      return {{HeadPolyline{{T - 0.9 * g * u + 0.45 * g * p, T, T - 0.9 * g * u - 0.45 * g * p},
                            std::max(w, 1.0)}},
              0.3 * w};
    case HeadKind::stealth:
      return {{HeadPolygon{{T, T - g * u + 0.45 * g * p, T - 0.7 * g * u, T - g * u - 0.45 * g * p}}},
              0.6 * g};
    case HeadKind::dot: {
      const PointF c = T - 0.32 * g * u;
      return {{HeadDisk{c.x, c.y, 0.32 * g}}, 0.32 * g};
    }
    case HeadKind::diamond:
      return {{HeadPolygon{{T, T - 0.5 * g * u + 0.3 * g * p, T - g * u, T - 0.5 * g * u - 0.3 * g * p}}},
              0.8 * g};
    case HeadKind::bar:
      return {{HeadPolyline{{T + 0.4 * g * p, T - 0.4 * g * p}, std::max(w, 1.0)}}, 0};
    case HeadKind::none: break;
  }
  return {};
}

void trim_end(std::vector<PointF>& path, double cut) {
  if (path.size() < 2 || !(cut > 0)) return;
  // Drops whole segments until the rest of the cut fits in one. Cutting 7 from segments of 10 and
  // 5 removes the 5, then shortens the 10 to 8.
  while (path.size() >= 2) {
    const PointF a = path[path.size() - 2];
    PointF& b = path.back();
    const double e = length(b - a);
    if (cut < e) {
      b = a + ((e - cut) / e) * (b - a);
      return;
    }
    path.pop_back();
    cut -= e;
  }
  path.push_back(path.front());  // every segment used up: two copies of the first point
}

void trim_start(std::vector<PointF>& path, double cut) {
  std::ranges::reverse(path);
  trim_end(path, cut);
  std::ranges::reverse(path);
}

}  // namespace

LinePath build_line_path(std::vector<PointF> points, LineMode mode, double stroke, double scale,
                         HeadKind start_head, HeadKind end_head) {
  LinePath out;
  out.points = mode == LineMode::curve && points.size() > 2 ? smooth_curve(points, scale)
                                                            : std::move(points);
  // A path without a segment has no direction, so it is returned without heads.
  if (out.points.size() < 2) return out;
  const bool has_start = start_head != HeadKind::none, has_end = end_head != HeadKind::none;
  if (!has_start && !has_end) return out;

  const double f = has_start && has_end ? 0.5 : 0.9;
  // For a path 20 long, scale 1 and stroke 4, the wanted size is 22; one head is held to 18, and
  // two to 10 each so that they share the length.
  const double g = std::max(1.0, std::min(10 * scale + 3 * stroke, f * path_length(out.points)));
  // Kept because trimming the end would otherwise change the length and direction that the start
  // head sees.
  const std::vector<PointF> untrimmed = out.points;
  if (has_end) {
    Head head = make_head(untrimmed, end_head, g, stroke);
    out.heads = std::move(head.pieces);
    trim_end(out.points, head.cut);
  }
  if (has_start) {
    std::vector<PointF> reversed(untrimmed.rbegin(), untrimmed.rend());
    Head head = make_head(reversed, start_head, g, stroke);
    std::ranges::move(head.pieces, std::back_inserter(out.heads));
    trim_start(out.points, head.cut);
  }
  return out;
}

}  // namespace tovenix::marks
