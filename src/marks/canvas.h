#pragma once
// The picture marks draw into, and the per-pixel write rules they share. Pixels are RGBA bytes, red
// first; a pixel is transparent when its alpha byte is 0. Nothing is anti-aliased: a pixel is
// written or left alone.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "marks/box_blur.h"
#include "marks/mark.h"

namespace tovenix::marks {

struct Canvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t* pixels = nullptr;  // width * height * 4 bytes

  std::uint8_t* at(std::int64_t x, std::int64_t y) const {
    return pixels + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
  }
};

// Working memory that one render lends to its marks in turn, so that drawing many marks does not
// allocate and release (and fault in) the same buffers again for each of them.
struct Scratch {
  std::vector<std::uint8_t> mask;
  BlurBuffers blur;
  std::vector<std::uint16_t> column_sums;  // a mosaic band's sums, column by column
  std::vector<std::uint32_t> line;         // a mosaic band's row of block means, a pixel each
};

// How a mark's colour meets the pixel under it.
enum class Blend : std::uint8_t {
  opaque,       // the colour, alpha 255
  translucent,  // a shape's translucent fill
  marker,       // the highlighter box
  highlighter,  // the highlighter pen
  multiply,
};

namespace detail {
// d * (255 - k) / 255 + c * k / 255 rounded, in integers. The exact value never lies on a half (its
// doubled numerator is odd only when divided by 510), so this is the same as rounding the real
// expression half away from zero.
inline std::uint8_t mix255(std::uint8_t d, std::uint8_t c, std::uint32_t k) {
  return static_cast<std::uint8_t>((2 * (d * (255 - k) + c * k) + 255) / 510);
}
template <class Mix>
inline void blend_over(std::uint8_t* p, Rgba c, std::uint8_t alpha_if_clear, Mix mix) {
  if (p[3] == 0) {
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = alpha_if_clear;
    return;
  }
  p[0] = mix(p[0], c.r);
  p[1] = mix(p[1], c.g);
  p[2] = mix(p[2], c.b);
  p[3] = 255;
}
}  // namespace detail

inline void write_pixel(std::uint8_t* p, Rgba c, Blend blend) {
  switch (blend) {
    case Blend::opaque:
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
      return;
    case Blend::translucent:
      // 0.6 d + 0.4 c = (3 d + 2 c) / 5, never on a half either.
      return detail::blend_over(p, c, 102, [](std::uint8_t d, std::uint8_t k) {
        return static_cast<std::uint8_t>((2 * (3 * d + 2 * k) + 5) / 10);
      });
    case Blend::marker:
      return detail::blend_over(p, c, 90, [](std::uint8_t d, std::uint8_t k) { return detail::mix255(d, k, 90); });
    case Blend::highlighter:
      return detail::blend_over(p, c, 96, [](std::uint8_t d, std::uint8_t k) { return detail::mix255(d, k, 96); });
    case Blend::multiply:
      if (p[3] == 0) return;
      p[0] = static_cast<std::uint8_t>(p[0] * c.r / 255);
      p[1] = static_cast<std::uint8_t>(p[1] * c.g / 255);
      p[2] = static_cast<std::uint8_t>(p[2] * c.b / 255);
      p[3] = 255;
      return;
  }
}

// A half-open range of pixel indexes [lo, hi) inside [0, limit).
struct Span {
  std::int64_t lo = 0, hi = 0;
  bool empty() const { return hi <= lo; }
};

// Clips the inclusive real interval [lo, hi] (already in pixel indexes, rounded outward by the
// caller) to [0, limit). Values that are not numbers give an empty span, and huge ones saturate, so
// no loop is ever sized by a coordinate that came from outside.
inline Span clip_span(double lo, double hi, std::uint32_t limit) {
  if (std::isnan(lo) || std::isnan(hi)) return {};
  const double a = std::clamp(lo, 0.0, static_cast<double>(limit));
  const double b = std::clamp(hi + 1.0, 0.0, static_cast<double>(limit));
  return {static_cast<std::int64_t>(a), static_cast<std::int64_t>(b)};
}

}  // namespace tovenix::marks
