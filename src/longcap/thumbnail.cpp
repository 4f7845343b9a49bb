/*
 * Shrinks a picture in two passes driven by precomputed weights. triangle_taps lists, for each
 * output position along an axis, a few source positions and their weights; shrink_picture builds
 * one list for columns and one for rows. For each output row it blends the chosen source rows into
 * a float line, then blends columns of that line into pixels. Source rows come through a callback,
 * so the picture need not lie in one buffer.
 */
#include "longcap/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovenix::longcap {
namespace {

// Source lines weighed per output pixel along each axis. Whole rows are the costly part (a row of a
// 4K picture is 15 KB), so fewer of them are read.
constexpr int kMaxColumnTaps = 8;
constexpr int kMaxRowTaps = 4;

// One source position and its share of an output pixel; the shares of one output pixel add up to
// 1.
struct Tap {
  std::uint32_t index;
  float weight;
};

// The source positions and weights of every output position along one axis.
std::vector<std::vector<Tap>> triangle_taps(std::uint32_t src, std::uint32_t dst, int max_taps) {
  std::vector<std::vector<Tap>> out(dst);
  const double scale = static_cast<double>(src) / dst;
  // The triangle reaches one scale step to each side, but at least one source pixel, so enlarging
  // still blends neighbours.
  const double support = std::max(1.0, scale);
  for (std::uint32_t i = 0; i < dst; ++i) {
    // Maps pixel centres, not edges: at scale 2, output 0 is centred at 0.5, midway between source
    // pixels 0 and 1.
    const double center = (i + 0.5) * scale - 0.5;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::ceil(center - support)));
    const auto hi = static_cast<std::int64_t>(std::min<double>(src - 1, std::floor(center + support)));
    const std::int64_t count = std::max<std::int64_t>(1, hi - lo + 1);
    // Rounding up keeps the taps within max_taps. For 30000 rows shrunk to 480, output 1 spans
    // rows 31 to 155; 125 candidates and 4 taps give a stride of 32, so rows 31, 63, 95 and 127
    // are read.
    const std::int64_t stride = (count + max_taps - 1) / max_taps;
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
    // Strides and picture edges change the raw sum; without this division, brightness would vary
    // from pixel to pixel.
    for (Tap& t : out[i]) t.weight /= total;
  }
  return out;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t m = std::max(width, height);
  if (m <= kThumbnailSide) return {width, height};
  auto side = [m](std::uint32_t v) {
    // The lower bound of 1 keeps very long pictures visible: 20 x 30000 would otherwise round to a
    // width of 0.
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::llround(static_cast<double>(v) * kThumbnailSide / m)));
  };
  return {side(width), side(height)};
}

RgbaImage shrink_picture(std::uint32_t width, std::uint32_t height, std::uint32_t out_width, std::uint32_t out_height,
                         const RowReader& row) {
  RgbaImage out;
  if (width == 0 || height == 0 || out_width == 0 || out_height == 0) return out;
  out.width = out_width;
  out.height = out_height;
  out.pixels.resize(std::size_t{out_width} * out_height * 4);
  const auto xs = triangle_taps(width, out_width, kMaxColumnTaps);
  const auto ys = triangle_taps(height, out_height, kMaxRowTaps);
  // Rows first (a weighted sum of whole rows vectorises), then the columns of that one line.
  std::vector<float> line(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < out_height; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    for (const Tap& ty : ys[y]) {
      // The pointer is used up before the next call, so the reader may reuse one buffer; it must
      // supply width * 4 bytes.
      const std::uint8_t* src = row(ty.index);
      const float w = ty.weight;
      for (std::size_t i = 0; i < line.size(); ++i) line[i] += w * static_cast<float>(src[i]);
    }
    std::uint8_t* dst = out.pixels.data() + std::size_t{y} * out_width * 4;
    for (std::uint32_t x = 0; x < out_width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& tx : xs[x])
        for (int c = 0; c < 4; ++c) acc[c] += tx.weight * line[std::size_t{tx.index} * 4 + c];
      // Adding 0.5 rounds to nearest, and the clamp keeps full white at 255.
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(acc[c] + 0.5f, 0.0f, 255.0f));
    }
  }
  return out;
}

}  // namespace tovenix::longcap
