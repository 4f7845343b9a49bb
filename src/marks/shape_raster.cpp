#include "marks/shape_raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <numbers>
#include <optional>

#include "marks/dash.h"
#include "marks/run_painter.h"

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

// Where a point lies against the shape: outside it, in the outline band, or inside the band. It
// depends on |lx| and |ly| alone.
enum class Zone : std::uint8_t { outside, band, interior };

struct PixelJudge {
  const ShapeMark& mark;
  LocalBox box;
  DashPattern dashes;

  Zone zone(double lx, double ly) const {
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
        if (k > 1) return Zone::outside;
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
    if (!deep && d > 0) return Zone::outside;
    if (!deep && d > -box.stroke) return Zone::band;
    return Zone::interior;
  }

  // Whether a pixel of the outline band is drawn: its gaps leave the picture as it was, and the
  // fill does not show through them.
  bool band_drawn(double lx, double ly) const {
    return dashes.solid() || dashes.on(outline_position(mark.shape, box, lx, ly));
  }

  ShapePixel classify(double lx, double ly) const {
    const Zone z = zone(lx, ly);
    if (z == Zone::outside) return ShapePixel::outside;
    if (mark.marker) return ShapePixel::inside;  // the whole shape is a highlighter box
    if (z == Zone::band) return band_drawn(lx, ly) ? ShapePixel::outline : ShapePixel::outside;
    return ShapePixel::inside;
  }

  // The rule inside the outline band: the highlighter box, or the fill; none for no fill.
  std::optional<Blend> inside_blend() const {
    if (mark.marker) return mark.fill == FillStyle::multiply ? Blend::multiply : Blend::marker;
    switch (mark.fill) {
      case FillStyle::none: return std::nullopt;
      case FillStyle::solid: return Blend::opaque;
      case FillStyle::translucent: return Blend::translucent;
      case FillStyle::multiply: return Blend::multiply;
    }
    return std::nullopt;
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

// The horizontal offsets from the centre, on a row dy below it, outside of which no pixel centre
// can belong to the shape (a pixel wider than the shape on each side, for rounding).
std::pair<double, double> shape_reach(ShapeKind kind, const LocalBox& b, double cs, double sn, double dy) {
  double lo = -std::numeric_limits<double>::infinity(), hi = -lo;
  switch (kind) {
    case ShapeKind::rect:  // the rounded box lies inside its box
      slab(cs, dy * sn, b.hw + 1, lo, hi);
      slab(-sn, dy * cs, b.hh + 1, lo, hi);
      return {lo, hi};
    case ShapeKind::circle: {  // turning keeps the distance from the centre
      const double r = std::min(b.hw, b.hh) + 1;
      if (std::fabs(dy) > r) return {1, 0};
      const double half = std::sqrt(r * r - dy * dy);
      return {-half, half};
    }
    case ShapeKind::ellipse: {
      // k <= 1 on a row is a quadratic in dx; solved for a k a little above 1, far beyond the
      // rounding of k and of the roots.
      const double a = std::max(b.hw, 0.001), bb = std::max(b.hh, 0.001);
      const double p1 = cs / a, q1 = dy * sn / a, p2 = -sn / bb, q2 = dy * cs / bb;
      const double qa = p1 * p1 + p2 * p2, qb = 2 * (p1 * q1 + p2 * q2), qc = q1 * q1 + q2 * q2 - (1 + 1e-6);
      const double disc = qb * qb - 4 * qa * qc;
      if (!(qa > 0)) return {lo, hi};  // no quadratic to solve: the whole row may belong
      if (!(disc >= 0)) return {1, 0};
      const double root = std::sqrt(disc);
      return {(-qb - root) / (2 * qa) - 1, (-qb + root) / (2 * qa) + 1};
    }
  }
  return {lo, hi};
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

namespace {

using i64 = std::int64_t;

// A half-open range of columns, in whole pixels, that may run past the frame.
struct Cols {
  i64 lo = 0, hi = 0;
  bool empty() const { return hi <= lo; }
};

Cols intersect(Cols a, Cols b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// The columns whose centres lie between two offsets from a centre cx, kept inside a window.
Cols centre_cols(std::pair<double, double> offsets, double cx, Cols window) {
  const double lo = std::ceil(offsets.first + cx - 0.5), hi = std::floor(offsets.second + cx - 0.5) + 1;
  if (std::isnan(lo) || std::isnan(hi)) return {};
  const auto clamp = [&](double v) {
    return static_cast<i64>(std::clamp(v, static_cast<double>(window.lo), static_cast<double>(window.hi)));
  };
  return {clamp(lo), clamp(hi)};
}

// Pixels that share their zone. Mirrored through the centre, a pixel's local coordinates change
// only their signs, exactly; for an unturned shape so they do mirrored in either axis. A pixel
// (x, y) mirrors to (x2 - x, y2 - y), where x2 and y2 are twice the centre less one: whole numbers,
// since the centre lies on a pixel corner or a pixel centre.
struct Mirrors {
  bool on = false;          // zones are shared at all
  bool quadrants = false;   // ...also across each axis
  i64 x2 = 0, y2 = 0;

  // The runs of pixels that the run [a, b) of a canonical row y stands for, each given once to f.
  // Canonical pixels have 2y <= y2, and 2x <= x2 where a mirror stays in the same row, so a
  // mirrored run can meet its original only at the middle column.
  template <class F>
  void runs(i64 y, i64 a, i64 b, F&& f) const {
    f(y, a, b);
    if (!on) return;
    const i64 ym = y2 - y;
    i64 ma = x2 - b + 1;
    const i64 mb = x2 - a + 1;
    if (quadrants) {
      if (ma < b) ma = b;
      if (ma < mb) f(y, ma, mb);
      if (ym != y) {
        f(ym, a, b);
        if (ma < mb) f(ym, ma, mb);
      }
    } else if (ym != y) {
      f(ym, x2 - b + 1, mb);
    } else {
      if (ma < b) ma = b;
      if (ma < mb) f(y, ma, mb);
    }
  }
};

class ShapePainter {
 public:
  ShapePainter(const Canvas& picture, const ShapeMark& shape, const ShapeFrame& frame)
      : picture_(picture),
        f_(frame),
        outline_(shape.color, Blend::opaque),
        inside_(shape.color, frame.judge.inside_blend().value_or(Blend::opaque)),
        interior_paints_(frame.judge.inside_blend().has_value()),
        marker_(shape.marker),
        dashed_(!frame.judge.dashes.solid()) {}

  bool interior_paints() const { return interior_paints_; }

  // Paints a run of pixels of one zone in row y, clipped to the frame.
  void paint(Zone zone, i64 y, i64 a, i64 b) const {
    if (zone == Zone::outside || y < 0 || y >= i64{picture_.height}) return;
    a = std::max<i64>(a, 0), b = std::min<i64>(b, picture_.width);
    if (a >= b) return;
    if (zone == Zone::interior || marker_) {
      if (interior_paints_) inside_.paint(picture_.at(a, y), b - a);
      return;
    }
    if (!dashed_) return outline_.paint(picture_.at(a, y), b - a);
    for (i64 x = a; x < b; ++x) {
      const auto [lx, ly] = f_.local(x, y);
      if (f_.judge.band_drawn(lx, ly)) write_pixel(picture_.at(x, y), f_.judge.mark.color, Blend::opaque);
    }
  }

 private:
  const Canvas& picture_;
  const ShapeFrame& f_;
  RunPainter outline_, inside_;
  bool interior_paints_, marker_, dashed_;
};

// Rows (and columns) to visit: those in the frame, and with mirrors also those whose mirror is.
std::array<Cols, 2> visible(i64 limit, bool mirrored, i64 twice_centre) {
  if (!mirrored) return {Cols{0, limit}, Cols{}};
  Cols a{0, limit}, b{twice_centre - limit + 1, twice_centre + 1};
  if (b.lo < a.lo) std::swap(a, b);
  if (b.lo <= a.hi) return {Cols{a.lo, std::max(a.hi, b.hi)}, Cols{}};
  return {a, b};
}

}  // namespace

void draw_shape(const Canvas& picture, const ShapeMark& shape) {
  if (shape.width < 2 || shape.height < 2) return;
  const ShapeFrame f(shape);
  if (!std::isfinite(f.cs) || !std::isfinite(f.sn)) return;  // a rotation that is not a number

  // The turned box's bounding rectangle, not yet clipped to the frame.
  const double hw = shape.width / 2.0, hh = shape.height / 2.0;
  const double ex = std::fabs(hw * f.cs) + std::fabs(hh * f.sn);
  const double ey = std::fabs(hw * f.sn) + std::fabs(hh * f.cs);
  const auto first_row = static_cast<i64>(std::floor(f.cy - ey)), last_row = static_cast<i64>(std::ceil(f.cy + ey));
  const auto first_col = static_cast<i64>(std::floor(f.cx - ex)), last_col = static_cast<i64>(std::ceil(f.cx + ex));

  // Only the ellipse's zone is costly (an iterative distance over its outline band); it is
  // measured once for each set of mirrored pixels.
  Mirrors mirrors;
  if (shape.shape == ShapeKind::ellipse) {
    mirrors = {true, f.cs == 1 && f.sn == 0, 2 * i64{shape.x} + shape.width - 1, 2 * i64{shape.y} + shape.height - 1};
  }
  const i64 width = picture.width, height = picture.height;
  const ShapePainter painter(picture, shape, f);
  const Cols box_cols{first_col, last_col + 1};
  const auto row_sets = visible(height, mirrors.on, mirrors.y2);
  const auto col_sets = visible(width, mirrors.on, mirrors.x2);

  for (const Cols& rows : row_sets) {
    Cols ys = intersect(rows, {first_row, last_row + 1});
    if (mirrors.on) ys.hi = std::min(ys.hi, mirrors.y2 / 2 + 1);  // canonical rows
    for (i64 y = ys.lo; y < ys.hi; ++y) {
      const double dy = static_cast<double>(y) + 0.5 - f.cy;
      Cols reach = centre_cols(shape_reach(shape.shape, f.judge.box, f.cs, f.sn, dy), f.cx, box_cols);
      if (mirrors.on && (mirrors.quadrants || 2 * y == mirrors.y2)) reach.hi = std::min(reach.hi, mirrors.x2 / 2 + 1);
      const Cols deep = centre_cols(deep_interior(shape.shape, f.judge.box, f.cs, f.sn, dy), f.cx, reach);

      // Runs of one zone, each painted with its mirrors.
      i64 run_start = 0;
      Zone run_zone = Zone::outside;
      const auto flush = [&](i64 end) {
        if (run_zone != Zone::outside && run_start < end)
          mirrors.runs(y, run_start, end, [&](i64 row, i64 a, i64 b) { painter.paint(run_zone, row, a, b); });
      };
      for (const Cols& cols : col_sets) {
        const Cols xs = intersect(reach, cols);
        run_start = xs.lo, run_zone = Zone::outside;
        for (i64 x = xs.lo; x < xs.hi;) {
          if (!deep.empty() && x >= deep.lo && x < deep.hi) {
            // Deep inside: the fill without measuring, or nothing at all without one.
            const i64 end = std::min(deep.hi, xs.hi);
            flush(x);
            if (painter.interior_paints()) mirrors.runs(y, x, end, [&](i64 row, i64 a, i64 b) {
              painter.paint(Zone::interior, row, a, b);
            });
            x = end, run_start = end, run_zone = Zone::outside;
            continue;
          }
          const auto [lx, ly] = f.local(x, y);
          const Zone z = f.judge.zone(lx, ly);
          if (z != run_zone) flush(x), run_start = x, run_zone = z;
          ++x;
        }
        flush(xs.hi);
      }
    }
  }
}

}  // namespace tovenix::marks
