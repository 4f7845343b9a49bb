#include "marks/run_painter.h"

#include <cstring>

namespace tovenix::marks {
namespace {

// The weight of the mark's colour in each mix.
std::uint16_t mix_weight(Blend blend) {
  switch (blend) {
    case Blend::translucent: return 102;
    case Blend::marker: return 90;
    case Blend::highlighter: return 96;
    case Blend::opaque:
    case Blend::multiply: break;
  }
  return 0;
}

// True when some pixel of the run is transparent (written without a branch, so it vectorises).
bool any_clear(const std::uint8_t* p, std::int64_t n) {
  int clear = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, p + 4 * i, 4);
    clear |= (pixel >> 24) == 0;  // alpha is the highest byte
  }
  return clear != 0;
}

// floor((p * factor + offset) / 255) for every byte, the factor and offset by channel.
void blend_run(std::uint8_t* p, std::int64_t n, std::array<std::uint16_t, 4> factor,
               std::array<std::uint16_t, 4> offset) {
  const auto f = [](std::uint8_t d, std::uint16_t k, std::uint16_t a) {
    const auto v = static_cast<std::uint16_t>(d * k + a);
    return static_cast<std::uint8_t>((v + 1 + (v >> 8)) >> 8);
  };
  for (std::int64_t i = 0; i < 4 * n; i += 4) {
    p[i] = f(p[i], factor[0], offset[0]);
    p[i + 1] = f(p[i + 1], factor[1], offset[1]);
    p[i + 2] = f(p[i + 2], factor[2], offset[2]);
    p[i + 3] = f(p[i + 3], factor[3], offset[3]);
  }
}

}  // namespace

RunPainter::RunPainter(Rgba color, Blend blend) : color_(color), blend_(blend) {
  if (blend == Blend::opaque) return;
  const std::uint8_t channel[3] = {color.r, color.g, color.b};
  const std::uint16_t k = mix_weight(blend);
  for (int c = 0; c < 3; ++c) {
    if (blend == Blend::multiply) {
      factor_[c] = channel[c], offset_[c] = 0;
    } else {
      factor_[c] = static_cast<std::uint16_t>(255 - k), offset_[c] = static_cast<std::uint16_t>(channel[c] * k + 127);
    }
  }
  factor_[3] = 0, offset_[3] = 255 * 255 + 127;
  // The tables come from write_pixel itself, so the two cannot disagree.
  std::uint8_t clear[4] = {0, 0, 0, 0};
  write_pixel(clear, color, blend);
  clear_alpha_ = clear[3];
  for (int d = 0; d < 256; ++d) {
    const auto v = static_cast<std::uint8_t>(d);
    std::uint8_t px[4] = {v, v, v, 255};
    write_pixel(px, color, blend);
    table_[0][v] = px[0], table_[1][v] = px[1], table_[2][v] = px[2];
  }
}

void RunPainter::paint(std::uint8_t* p, std::int64_t n) const {
  if (blend_ == Blend::opaque) {
    const std::uint8_t pixel[4] = {color_.r, color_.g, color_.b, 255};
    for (std::int64_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, pixel, 4);
    return;
  }
  if (any_clear(p, n)) return paint_pixels(p, n);
  blend_run(p, n, factor_, offset_);
}

void RunPainter::paint_pixels(std::uint8_t* p, std::int64_t n) const {
  // A multiply leaves transparent pixels alone; the other blends give them the colour with an
  // alpha of their own.
  const bool keep_clear = blend_ == Blend::multiply;
  for (std::uint8_t* end = p + 4 * n; p < end; p += 4) {
    if (p[3] == 0) {
      if (!keep_clear) p[0] = color_.r, p[1] = color_.g, p[2] = color_.b, p[3] = clear_alpha_;
      continue;
    }
    p[0] = table_[0][p[0]], p[1] = table_[1][p[1]], p[2] = table_[2][p[2]], p[3] = 255;
  }
}

}  // namespace tovenix::marks
