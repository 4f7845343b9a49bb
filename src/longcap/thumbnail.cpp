#include "longcap/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovenix::longcap {
namespace {

constexpr int kMaxTaps = 8;

struct Tap {
  std::uint32_t index;
  float weight;
};

// The source positions and weights of every output position along one axis.
std::vector<std::vector<Tap>> triangle_taps(std::uint32_t src, std::uint32_t dst) {
  std::vector<std::vector<Tap>> out(dst);
  const double scale = static_cast<double>(src) / dst;
  const double support = std::max(1.0, scale);
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double center = (i + 0.5) * scale - 0.5;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::ceil(center - support)));
    const auto hi = static_cast<std::int64_t>(std::min<double>(src - 1, std::floor(center + support)));
    const std::int64_t count = std::max<std::int64_t>(1, hi - lo + 1);
    const std::int64_t stride = (count + kMaxTaps - 1) / kMaxTaps;
    float total = 0;
    for (std::int64_t x = lo; x <= hi; x += stride) {
      const float w = static_cast<float>(std::max(0.0, 1.0 - std::fabs(x - center) / support));
      if (w <= 0) continue;
      out[i].push_back({static_cast<std::uint32_t>(x), w});
      total += w;
    }
    if (out[i].empty()) {
      out[i].push_back({static_cast<std::uint32_t>(std::clamp<double>(std::round(center), 0, src - 1)), 1.0f});
      total = 1.0f;
    }
    for (Tap& t : out[i]) t.weight /= total;
  }
  return out;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t m = std::max(width, height);
  if (m <= kThumbnailSide) return {width, height};
  auto side = [m](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::llround(static_cast<double>(v) * kThumbnailSide / m)));
  };
  return {side(width), side(height)};
}

RgbaImage make_thumbnail(std::uint32_t width, std::uint32_t height, const PixelReader& pixel) {
  RgbaImage out;
  if (width == 0 || height == 0) return out;
  const auto [tw, th] = thumbnail_size(width, height);
  out.width = tw;
  out.height = th;
  out.pixels.resize(std::size_t{tw} * th * 4);
  const auto xs = triangle_taps(width, tw);
  const auto ys = triangle_taps(height, th);
  for (std::uint32_t y = 0; y < th; ++y) {
    for (std::uint32_t x = 0; x < tw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& ty : ys[y])
        for (const Tap& tx : xs[x]) {
          const std::uint8_t* px = pixel(tx.index, ty.index);
          const float w = ty.weight * tx.weight;
          for (int c = 0; c < 4; ++c) acc[c] += w * px[c];
        }
      std::uint8_t* dst = out.pixels.data() + (std::size_t{y} * tw + x) * 4;
      for (int c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
    }
  }
  return out;
}

}  // namespace tovenix::longcap
