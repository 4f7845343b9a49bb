#include "marks/text_raster.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tovenix::marks {

namespace {

// One row of the raster over the picture. Per channel, round(d (1 - t) + s t) with t = alpha / 255
// is detail::mix255's (2 x + 255) / 510 for x = d (255 - alpha) + s alpha, which equals
// (x + 127) / 255 for whole x, and for v = x + 127 (below 2^16) that quotient is
// (v + 1 + (v >> 8)) >> 8. All of it fits 16 bits, and the transparent pixels are a choice rather
// than a branch, so the loop vectorises.
void composite_row(const std::uint8_t* src, std::uint8_t* dst, std::int64_t pixels) {
  for (std::int64_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = src + 4 * i;
    std::uint8_t* d = dst + 4 * i;
    const std::uint16_t k = s[3], keep = static_cast<std::uint16_t>(255 - k);
    const bool clear = d[3] == 0;  // a transparent pixel takes the raster pixel as it is
    for (int c = 0; c < 3; ++c) {
      const auto v = static_cast<std::uint16_t>(d[c] * keep + s[c] * k + 127);
      const auto mixed = static_cast<std::uint8_t>((v + 1 + (v >> 8)) >> 8);
      d[c] = clear ? s[c] : mixed;
    }
    d[3] = clear ? s[3] : 255;
  }
}

// True when some raster pixel of the row is neither clear nor opaque.
bool has_partial_alpha(const std::uint8_t* src, std::int64_t pixels) {
  int partial = 0;
  for (std::int64_t i = 0; i < pixels; ++i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, src + 4 * i, 4);
    const std::uint32_t alpha = pixel >> 24;
    partial |= (alpha != 0) & (alpha != 255);
  }
  return partial != 0;
}

// A row whose raster pixels are all clear or opaque (most of a text's) needs no mixing: each
// picture pixel keeps its colour or takes the raster's, whole pixels at a time.
void choose_row(const std::uint8_t* src, std::uint8_t* dst, std::int64_t pixels) {
  for (std::int64_t i = 0; i < pixels; ++i) {
    std::uint32_t s, d;
    std::memcpy(&s, src + 4 * i, 4);
    std::memcpy(&d, dst + 4 * i, 4);
    const std::uint32_t out = (d >> 24) == 0 ? s : ((s >> 24) != 0 ? s : d) | 0xFF000000u;
    std::memcpy(dst + 4 * i, &out, 4);
  }
}

}  // namespace

void composite_raster(const Canvas& picture, std::span<const std::uint8_t> raster, std::int64_t x,
                      std::int64_t y, std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kI32Max = std::numeric_limits<std::int32_t>::max();
  if (width == 0 || height == 0 || width > kI32Max || height > kI32Max) return;
  if (raster.size() != std::uint64_t{width} * height * 4) return;
  // The raster rows and columns that land inside the frame.
  const std::int64_t c0 = std::max<std::int64_t>(0, -x), c1 = std::min<std::int64_t>(width, picture.width - x);
  const std::int64_t r0 = std::max<std::int64_t>(0, -y), r1 = std::min<std::int64_t>(height, picture.height - y);
  if (c0 >= c1) return;
  for (std::int64_t r = r0; r < r1; ++r) {
    const std::uint8_t* src = raster.data() + (static_cast<std::size_t>(r) * width + c0) * 4;
    if (has_partial_alpha(src, c1 - c0))
      composite_row(src, picture.at(x + c0, y + r), c1 - c0);
    else
      choose_row(src, picture.at(x + c0, y + r), c1 - c0);
  }
}

void draw_text(const Canvas& picture, const TextMark& text) {
  composite_raster(picture, text.pixels, text.x, text.y, text.width, text.height);
}

}  // namespace tovenix::marks
