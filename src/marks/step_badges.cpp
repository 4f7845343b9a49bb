/*
 * Paints a numbered badge straight onto the canvas from whole-pixel measures derived from its
 * size. draw_step paints the face first, then the arrow, the guide bar and the note, and the label
 * last so that it stays on top. The helpers clip their pixel ranges to the canvas before looping,
 * so a badge may lie partly or wholly outside it.
 */
#include "marks/step_badges.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "marks/glyph_font.h"
#include "marks/text_raster.h"
#include "marks/utf8_chars.h"

namespace tovenix::marks {
namespace {

// Whole-pixel coordinates of a badge stay far inside 64 bits: centres are 32-bit and sizes are
// bounded by 2^32, so sums and squares of them cannot overflow.
using i64 = std::int64_t;

i64 round_i64(double v) { return num::round_to<i64>(v); }

// Turns inclusive ends into a half-open span inside the canvas: -3..4 becomes [0, 5). A range
// wholly outside collapses to an empty span, so the loops over it do nothing.
Span clip_ints(i64 lo, i64 hi, std::uint32_t limit) {
  return {std::clamp<i64>(lo, 0, limit), std::clamp<i64>(hi + 1, 0, limit)};
}

// Weighs red, green and blue 3:6:1 and ignores alpha. Grey 160 sums to 1600 and gets white, grey
// 161 sums to 1610 and gets near-black.
Rgba contrast_color(Rgba c) {
  const bool dark = 3 * c.r + 6 * c.g + c.b < 1601;
  return dark ? Rgba{255, 255, 255, 255} : Rgba{28, 28, 30, 255};
}

void fill_disc(const Canvas& picture, i64 cx, i64 cy, i64 r, Rgba color) {
  const Span xs = clip_ints(cx - r, cx + r, picture.width), ys = clip_ints(cy - r, cy + r, picture.height);
  for (i64 y = ys.lo; y < ys.hi; ++y)
    for (i64 x = xs.lo; x < xs.hi; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) write_pixel(picture.at(x, y), color, Blend::opaque);
}

// The cell size and half width of a label of c characters on a badge of size s.
struct LabelMetrics {
  double q;
  i64 half_width;
};

// A character is 5 cells wide and 7 high, so c characters with one-cell gaps need 6c - 1 columns,
// and the tighter of height and width sets the cell. For two characters at s = 40 on a face,
// min(24.8 / 7, 28.8 / 11) gives q = 2.62 and a half width of 15. An empty label counts as one
// character, which keeps the divisor positive.
LabelMetrics label_metrics(std::size_t chars, double s, bool plain) {
  const double c = static_cast<double>(std::max<std::size_t>(chars, 1));
  const double w = plain ? 1.4 * s : 0.72 * s, h = plain ? 0.8 * s : 0.62 * s;
  const double q = std::max(std::min(h / 7, w / (6 * c - 1)), 1.0);
  return {q, num::saturate<i64>(std::ceil(((c - 1) * q + 5 * c * q) / 2))};
}

// One glyph bit covers at least one pixel: floor(a) <= v < max(ceil(b), floor(a) + 1).
Span cell(double a, double b, std::uint32_t limit) {
  // Neighbouring cells with a fractional border share a pixel rather than leave a gap: 2.3..4.6
  // covers 2 to 4, and 4.6..6.9 covers 4 to 6.
  const double lo = std::floor(a), hi = std::max(std::ceil(b), lo + 1);
  return clip_span(lo, hi - 1, limit);
}

void draw_label(const Canvas& picture, const std::vector<char32_t>& chars, i64 cx, i64 cy,
                const LabelMetrics& m, Rgba color) {
  const double c = static_cast<double>(chars.size()), q = m.q;
  // The gap is 0.6 of a cell here, so the text is laid out a little narrower than the width
  // label_metrics reserves.
  double xc = static_cast<double>(cx) - ((c - 1) * 0.6 * q + 5 * c * q) / 2;
  const double y0 = static_cast<double>(cy) - 3.5 * q;
  for (char32_t ch : chars) {
    // A character without a glyph draws nothing but still takes up its place.
    if (const auto glyph = glyph_for(ch)) {
      for (int i = 0; i < 7; ++i) {
        const Span ys = cell(y0 + i * q, y0 + (i + 1) * q, picture.height);
        for (int j = 0; j < 5; ++j) {
          // Bit 4 of a glyph row is its leftmost column.
          if (!((*glyph)[i] >> (4 - j) & 1)) continue;
          const Span xs = cell(xc + j * q, xc + (j + 1) * q, picture.width);
          for (i64 y = ys.lo; y < ys.hi; ++y)
            for (i64 x = xs.lo; x < xs.hi; ++x) write_pixel(picture.at(x, y), color, Blend::opaque);
        }
      }
    }
    xc += 5.6 * q;
  }
}

void draw_arrow(const Canvas& picture, i64 x0, i64 cy, double s, Rgba color) {
  const i64 length = std::max<i64>(round_i64(1.15 * s), 6);
  const i64 head = std::max<i64>(round_i64(0.42 * static_cast<double>(length)), 3);
  i64 shaft = length - head;
  if (shaft < 3) shaft = 2;
  const i64 half_thick = std::max<i64>(round_i64(0.08 * static_cast<double>(length)), 1);
  const i64 half_head = std::max<i64>(round_i64(0.28 * static_cast<double>(length)), 2);
  // The rectangle includes both ends, so the shaft is 2 * half_thick + 1 rows thick and its last
  // column is also the first of the head.
  fill_rect(picture, x0, cy - half_thick, x0 + shaft, cy + half_thick, color);
  const Span xs = clip_ints(x0 + shaft, x0 + shaft + head, picture.width);
  const Span ys = clip_ints(cy - half_head, cy + half_head, picture.height);
  for (i64 x = xs.lo; x < xs.hi; ++x) {
    const i64 u = x - (x0 + shaft);
    // The head narrows from half_head at its base to a single pixel at u = head. With head 19 and
    // half_head 13, column 10 reaches 9 * 13 / 19 = 6 rows either way.
    const i64 reach = (head - u) * half_head / std::max<i64>(head, 1);
    for (i64 y = ys.lo; y < ys.hi; ++y)
      if (std::abs(y - cy) <= reach) write_pixel(picture.at(x, y), color, Blend::opaque);
  }
}

}  // namespace

void draw_ring(const Canvas& picture, i64 cx, i64 cy, i64 r, double k, Rgba color) {
  // A band at least as thick as the radius leaves no hole, and the ring becomes a full disc.
  const double inner = std::max(static_cast<double>(r) - k, 0.0);
  const i64 m = num::saturate<i64>(inner * inner);
  const Span xs = clip_ints(cx - r, cx + r, picture.width), ys = clip_ints(cy - r, cy + r, picture.height);
  for (i64 y = ys.lo; y < ys.hi; ++y)
    for (i64 x = xs.lo; x < xs.hi; ++x) {
      const i64 d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (m <= d && d <= r * r) write_pixel(picture.at(x, y), color, Blend::opaque);
    }
}

void fill_rect(const Canvas& picture, i64 x0, i64 y0, i64 x1, i64 y1, Rgba color) {
  const Span xs = clip_ints(x0, x1, picture.width), ys = clip_ints(y0, y1, picture.height);
  for (i64 y = ys.lo; y < ys.hi; ++y)
    for (i64 x = xs.lo; x < xs.hi; ++x) write_pixel(picture.at(x, y), color, Blend::opaque);
}

void draw_step(const Canvas& picture, const StepMark& step) {
  if (step.n == 0) return;
  const double s = std::max<std::uint32_t>(step.size, 1);
  // Halving rounds down, so a size of 1 gives radius 0 and a disc of one pixel.
  const i64 r = static_cast<i64>(std::max<std::uint32_t>(step.size, 1) / 2);
  const double ring = std::max(0.12 * s, 1.0);
  const i64 cx = step.x, cy = step.y;
  const Rgba contrast = contrast_color(step.color);
  const bool plain = step.face == StepFace::plain;
  const auto chars = collect_chars(step_label(step.n, step.series));
  const LabelMetrics metrics = label_metrics(chars.size(), s, plain);

  switch (step.face) {
    case StepFace::fill: fill_disc(picture, cx, cy, r, step.color); break;
    case StepFace::ring:
      // The disc must come first, since the contrasting band is painted over its rim.
      fill_disc(picture, cx, cy, r, step.color);
      draw_ring(picture, cx, cy, r, ring, contrast);
      break;
    case StepFace::hollow: draw_ring(picture, cx, cy, r, ring, step.color); break;
    case StepFace::plain: break;
    case StepFace::square: fill_rect(picture, cx - r, cy - r, cx + r, cy + r, step.color); break;
  }

  if (step.arrow) {
    const i64 gap = std::max<i64>(round_i64(0.22 * s), 2);
    // A plain badge has no face, so the arrow keeps its distance from the label instead.
    draw_arrow(picture, cx + (plain ? metrics.half_width : r) + gap, cy, s, step.color);
  }

  if (step.guide_length > 0) {
    const i64 t = std::max<i64>(round_i64(0.11 * s), 2);
    i64 start = cx + r;
    if (plain) {
      start = cx + metrics.half_width;
    } else if (step.face != StepFace::square) {
      // The bar starts where the circle's edge crosses this row, so that it meets the curve. For
      // size 40, r = 20 and t = 4 give d = 19 and a start of sqrt(400 - 361), rounded to 6, right
      // of the centre. If the root would be of zero or less, the start stays at cx + r.
      const i64 d = r - t + 1 + t / 2;  // the bar's middle row below the centre
      if (r * r - d * d > 0) start = cx + round_i64(std::sqrt(static_cast<double>(r * r - d * d)));
    }
    fill_rect(picture, start, cy + r - t + 1, start + step.guide_length, cy + r, step.color);
  }

  if (step.note_width > 0 && step.note_height > 0)
    composite_raster(picture, step.note_pixels, cx + step.note_x, cy + step.note_y, step.note_width,
                     step.note_height);

  // Hollow and plain badges have no fill behind the label, so it takes the badge's own colour.
  const Rgba label = step.face == StepFace::hollow || plain ? step.color : contrast;
  draw_label(picture, chars, cx, cy, metrics, label);
}

}  // namespace tovenix::marks
