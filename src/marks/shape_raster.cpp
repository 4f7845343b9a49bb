#include "marks/shape_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <numbers>

#include "marks/dash.h"

namespace tovenix::marks {
namespace {

constexpr double kPi = std::numbers::pi;

// The box in its own turned frame: the centre at the origin, half sizes hw and hh.
struct LocalBox {
  double width, height, hw, hh;
  double stroke;  // the outline band's width
  double radius;  // corner radius, at most half the shorter side
};

double rounded_box_distance(const LocalBox& b, double lx, double ly) {
  const double qx = std::fabs(lx) - b.hw + b.radius, qy = std::fabs(ly) - b.hh + b.radius;
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - b.radius;
}

// Position along a rectangle's outline, clockwise from the top-left end of its top side, of the
// outline point nearest to (lx, ly).
double rect_outline_position(const LocalBox& b, double lx, double ly) {
  const double r = b.radius;
  double ex, ey;
  if (r > 0 && std::fabs(lx) > b.hw - r && std::fabs(ly) > b.hh - r) {
    const double cx = std::copysign(b.hw - r, lx), cy = std::copysign(b.hh - r, ly);
    const double dx = lx - cx, dy = ly - cy;
    const double d = std::max(std::sqrt(dx * dx + dy * dy), 0.001);
    ex = cx + r * dx / d + b.hw;
    ey = cy + r * dy / d + b.hh;
  } else if (std::fabs(lx) - (b.hw - r) > std::fabs(ly) - (b.hh - r)) {
    ex = lx < 0 ? 0 : b.width;
    ey = std::clamp(ly + b.hh, r, b.height - r);
  } else {
    ex = std::clamp(lx + b.hw, r, b.width - r);
    ey = ly < 0 ? 0 : b.height;
  }
  const double arc = r * kPi / 2;
  const double sw = std::max(b.width - 2 * r, 0.0), sh = std::max(b.height - 2 * r, 0.0);
  if (r <= ex && ex <= b.width - r && ey <= r + 0.75) return std::max(ex - r, 0.0);
  if (ey < b.height - r && ex >= b.width - r - 0.75) return sw + arc + std::max(ey - r, 0.0);
  if (ey >= b.height - r - 0.75 && ex > r) return sw + sh + 2 * arc + std::max(b.width - r - ex, 0.0);
  return 2 * sw + sh + 3 * arc + std::max(b.height - r - ey, 0.0);
}

double outline_position(ShapeKind kind, const LocalBox& b, double lx, double ly) {
  switch (kind) {
    case ShapeKind::circle: return (std::atan2(ly, lx) + kPi) * std::min(b.hw, b.hh);
    case ShapeKind::ellipse: return (std::atan2(ly, lx) + kPi) * (b.hw + b.hh) / 2;
    case ShapeKind::rect: break;
  }
  return rect_outline_position(b, lx, ly);
}

struct PixelJudge {
  const ShapeMark& mark;
  LocalBox box;
  DashPattern dashes;

  ShapePixel classify(double lx, double ly) const {
    // Signed distance from the outline, negative inside; deep marks an ellipse pixel too far inside
    // for the outline band to reach, which needs no distance at all.
    double d = 0;
    bool deep = false;
    switch (mark.shape) {
      case ShapeKind::rect: d = rounded_box_distance(box, lx, ly); break;
      case ShapeKind::circle: d = std::sqrt(lx * lx + ly * ly) - std::min(box.hw, box.hh); break;
      case ShapeKind::ellipse: {
        const double a = std::max(box.hw, 0.001), b = std::max(box.hh, 0.001);
        const double k = (lx / a) * (lx / a) + (ly / b) * (ly / b);
        if (k > 1) return ShapePixel::outside;
        if (box.stroke < (1 - std::sqrt(k)) * std::min(a, b)) {
          deep = true;
        } else if (std::fabs(lx) < 1e-9 && std::fabs(ly) < 1e-9) {
          d = -std::min(a, b);
        } else {
          d = -ellipse_distance(a, b, std::fabs(lx), std::fabs(ly));
        }
        break;
      }
    }
    if (!deep && d > 0) return ShapePixel::outside;
    if (mark.marker) return ShapePixel::inside;
    if (!deep && d > -box.stroke) {
      // The outline band; its gaps leave the picture as it was, the fill does not show through.
      if (!dashes.solid() && !dashes.on(outline_position(mark.shape, box, lx, ly))) return ShapePixel::outside;
      return ShapePixel::outline;
    }
    return ShapePixel::inside;
  }

  void apply(std::uint8_t* px, double lx, double ly) const {
    switch (classify(lx, ly)) {
      case ShapePixel::outside: return;
      case ShapePixel::outline: return write_pixel(px, mark.color, Blend::opaque);
      case ShapePixel::inside: return inside(px);
    }
  }

  // A pixel inside the outline band: the highlighter box, or the fill.
  void inside(std::uint8_t* px) const {
    if (mark.marker)
      return write_pixel(px, mark.color, mark.fill == FillStyle::multiply ? Blend::multiply : Blend::marker);
    switch (mark.fill) {
      case FillStyle::none: return;
      case FillStyle::solid: return write_pixel(px, mark.color, Blend::opaque);
      case FillStyle::translucent: return write_pixel(px, mark.color, Blend::translucent);
      case FillStyle::multiply: return write_pixel(px, mark.color, Blend::multiply);
    }
  }
};

// Narrows [lo, hi] to the dx with |k * dx + c| <= limit.
void slab(double k, double c, double limit, double& lo, double& hi) {
  if (k == 0) {
    if (!(std::fabs(c) <= limit)) lo = 1, hi = 0;
    return;
  }
  double a = (-limit - c) / k, b = (limit - c) / k;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, a), hi = std::min(hi, b);
}

// The horizontal offsets from the centre, on a row dy below it, of points at least one pixel deeper
// than the outline band. Pixels there need no distance: they take the fill (or the highlighter
// box) whatever the per-pixel test would find, with a whole pixel to spare for rounding.
std::pair<double, double> deep_interior(ShapeKind kind, const LocalBox& b, double cs, double sn, double dy) {
  double lo = -std::numeric_limits<double>::infinity(), hi = -lo;
  switch (kind) {
    case ShapeKind::rect: {
      // |lx| <= hw - r - s - 1 and |ly| <= hh - r - s - 1 keep max(qx, qy) <= -s - 1.
      const double ax = b.hw - b.radius - b.stroke - 1, ay = b.hh - b.radius - b.stroke - 1;
      if (ax < 0 || ay < 0) return {1, 0};
      slab(cs, dy * sn, ax, lo, hi);
      slab(-sn, dy * cs, ay, lo, hi);
      return {lo, hi};
    }
    case ShapeKind::circle: {
      const double r = std::min(b.hw, b.hh) - b.stroke - 1;
      if (r < 0 || std::fabs(dy) > r) return {1, 0};
      const double half = std::sqrt(r * r - dy * dy);
      return {-half, half};
    }
    case ShapeKind::ellipse: {
      // Inside the ellipse scaled by c, 1 - sqrt(k) exceeds (s + 1) / min(a, b).
      const double a = std::max(b.hw, 0.001), bb = std::max(b.hh, 0.001);
      const double c = 1 - (b.stroke + 1) / std::min(a, bb);
      if (c <= 0) return {1, 0};
      const double p1 = cs / a, q1 = dy * sn / a, p2 = -sn / bb, q2 = dy * cs / bb;
      const double qa = p1 * p1 + p2 * p2, qb = 2 * (p1 * q1 + p2 * q2), qc = q1 * q1 + q2 * q2 - c * c;
      const double disc = qb * qb - 4 * qa * qc;
      if (!(disc >= 0) || !(qa > 0)) return {1, 0};
      const double root = std::sqrt(disc);
      return {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)};
    }
  }
  return {1, 0};
}

}  // namespace

double ellipse_distance(double a, double b, double x, double y) {
  // The nine start angles k * pi / 16; their sines and cosines are the same for every pixel.
  struct StartAngles {
    double phi[9], cos[9], sin[9];
    StartAngles() {
      for (int k = 0; k <= 8; ++k) phi[k] = k * kPi / 16, cos[k] = std::cos(phi[k]), sin[k] = std::sin(phi[k]);
    }
  };
  static const StartAngles start;
  const auto gap = [&](double c, double s) {
    const double dx = x - a * c, dy = y - b * s;
    return std::sqrt(dx * dx + dy * dy);
  };
  double phi = 0, best = gap(start.cos[0], start.sin[0]);
  for (int k = 1; k <= 8; ++k) {
    const double d = gap(start.cos[k], start.sin[k]);
    if (d < best) best = d, phi = start.phi[k];
  }
  const double ab = a * a - b * b;
  for (int step = 0; step < 12; ++step) {
    const double s = std::sin(phi), c = std::cos(phi);
    const double g = ab * s * c - a * x * s + b * y * c;
    const double dg = ab * (c * c - s * s) - a * x * c - b * y * s;
    if (std::fabs(dg) < 1e-12) break;
    const double next = std::clamp(phi - g / dg, 0.0, kPi / 2);
    const double moved = std::fabs(next - phi);
    phi = next;
    if (moved < 1e-10) break;
  }
  return gap(std::cos(phi), std::sin(phi));
}

namespace {

// A shape's own frame: its centre, its turn and its judge of pixels.
struct ShapeFrame {
  double cx, cy, cs, sn;
  PixelJudge judge;

  explicit ShapeFrame(const ShapeMark& shape)
      : cx(shape.x + shape.width / 2.0),
        cy(shape.y + shape.height / 2.0),
        cs(std::cos(shape.rotation * 0.017453292519943295)),
        sn(std::sin(shape.rotation * 0.017453292519943295)),
        judge{shape,
              {double(shape.width), double(shape.height), shape.width / 2.0, shape.height / 2.0,
               std::max<double>(shape.stroke, 1),
               std::clamp<double>(shape.radius, 0, std::min(shape.width, shape.height) / 2.0)},
              DashPattern(shape.line, std::max<double>(shape.stroke, 2))} {}

  // Local coordinates of a pixel centre: the box turned clockwise on screen by the rotation.
  std::pair<double, double> local(std::int64_t x, std::int64_t y) const {
    const double dx = static_cast<double>(x) + 0.5 - cx, dy = static_cast<double>(y) + 0.5 - cy;
    return {dx * cs + dy * sn, -dx * sn + dy * cs};
  }
};

}  // namespace

ShapePixel shape_pixel(const ShapeMark& shape, std::int64_t x, std::int64_t y) {
  if (shape.width < 2 || shape.height < 2) return ShapePixel::outside;
  const ShapeFrame frame(shape);
  const auto [lx, ly] = frame.local(x, y);
  return frame.judge.classify(lx, ly);
}

void draw_shape(const Canvas& picture, const ShapeMark& shape) {
  if (shape.width < 2 || shape.height < 2) return;
  const ShapeFrame f(shape);
  if (!std::isfinite(f.cs) || !std::isfinite(f.sn)) return;  // a rotation that is not a number

  // The turned box's bounding rectangle.
  const double hw = shape.width / 2.0, hh = shape.height / 2.0;
  const double ex = std::fabs(hw * f.cs) + std::fabs(hh * f.sn);
  const double ey = std::fabs(hw * f.sn) + std::fabs(hh * f.cs);
  const Span xs = clip_span(std::floor(f.cx - ex), std::ceil(f.cx + ex), picture.width);
  const Span ys = clip_span(std::floor(f.cy - ey), std::ceil(f.cy + ey), picture.height);

  const bool interior_paints = shape.marker || shape.fill != FillStyle::none;
  for (std::int64_t y = ys.lo; y < ys.hi; ++y) {
    const double dy = static_cast<double>(y) + 0.5 - f.cy;
    const auto [lo, hi] = deep_interior(shape.shape, f.judge.box, f.cs, f.sn, dy);
    Span deep = clip_span(std::ceil(lo + f.cx - 0.5), std::floor(hi + f.cx - 0.5), picture.width);
    deep = {std::clamp(deep.lo, xs.lo, xs.hi), std::clamp(deep.hi, xs.lo, xs.hi)};
    if (deep.empty()) deep = {xs.hi, xs.hi};
    const auto judge_pixel = [&](std::int64_t x) {
      const auto [lx, ly] = f.local(x, y);
      f.judge.apply(picture.at(x, y), lx, ly);
    };
    for (std::int64_t x = xs.lo; x < deep.lo; ++x) judge_pixel(x);
    if (interior_paints)
      for (std::int64_t x = deep.lo; x < deep.hi; ++x) f.judge.inside(picture.at(x, y));
    for (std::int64_t x = deep.hi; x < xs.hi; ++x) judge_pixel(x);
  }
}

}  // namespace tovenix::marks

