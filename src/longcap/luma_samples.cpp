/*
 * Turns a frame into the luma bytes that row comparison works on. A frame is first oriented so
 * that the scroll direction runs along rows, then `sample_luma` reduces each row to the columns
 * that `compare_width` leaves, and `sum_abs_diff` measures how far two such rows are apart. The
 * functions share no state, so the order holds only through the data passed on.
 */
#include "longcap/luma_samples.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace tovenix::longcap {

OrientedImage orient_frame(const RgbaImage& frame, bool horizontal) {
  OrientedImage out;
  if (!horizontal) {
    out.rows = frame.height;
    out.cols = frame.width;
    out.pixels = frame.pixels;
    return out;
  }
  // Pixels move as whole 32-bit words, so channel order is kept. In a 3 wide, 2 high frame, pixel
  // (x=2, y=1) goes from index 5 to 2 * 2 + 1 = 5, and (x=1, y=0) from 1 to 2.
  out.rows = frame.width;
  out.cols = frame.height;
  out.pixels.resize(frame.pixels.size());
  // Blocks of 32 x 32 pixels keep both the reads and the writes inside the cache.
  constexpr std::uint32_t kBlock = 32;
  auto* dst = reinterpret_cast<std::uint32_t*>(out.pixels.data());
  const auto* src = reinterpret_cast<const std::uint32_t*>(frame.pixels.data());
  for (std::uint32_t y0 = 0; y0 < frame.height; y0 += kBlock) {
    for (std::uint32_t x0 = 0; x0 < frame.width; x0 += kBlock) {
      const std::uint32_t y1 = std::min(frame.height, y0 + kBlock), x1 = std::min(frame.width, x0 + kBlock);
      for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) dst[std::size_t{x} * frame.height + y] = src[std::size_t{y} * frame.width + x];
    }
  }
  return out;
}

OrientedImage orient_frame(RgbaImage&& frame, bool horizontal) {
  if (horizontal) return orient_frame(static_cast<const RgbaImage&>(frame), true);
  OrientedImage out;
  out.rows = frame.height;
  out.cols = frame.width;
  out.pixels = std::move(frame.pixels);
  return out;
}

std::uint64_t compare_width(std::uint64_t cols, std::uint64_t cross_skip) {
  const bool wide = cols >= 73;
  const std::int64_t start = wide ? static_cast<std::int64_t>(cols) - 24 : static_cast<std::int64_t>(cols);
  const std::int64_t keep = wide ? 56 : 32;
  const std::int64_t room = std::max<std::int64_t>(0, static_cast<std::int64_t>(cols) - keep);
  // The clamp to INT64_MAX keeps a huge skip from turning negative in the cast. With 100 columns,
  // a skip of 10 gives 76 - 10 = 66, and a skip of 1000 is cut to 44 and gives 32.
  const std::int64_t skip = std::min<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(cross_skip, INT64_MAX)), room);
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, start - skip));
}

LumaSamples sample_luma(const OrientedImage& image, std::uint64_t width) {
  LumaSamples s;
  const std::uint64_t w = std::min(image.cols, width);
  s.rows = image.rows;
  // Rounds up: 7 columns give 3 samples, at columns 0, 3 and 6, so the last one still lies below
  // `w`.
  s.n = (w + 2) / 3;
  s.bytes.resize(s.rows * s.n);
  for (std::uint64_t r = 0; r < image.rows; ++r) {
    const std::uint8_t* px = image.row(r);
    std::uint8_t* out = s.bytes.data() + r * s.n;
    for (std::uint64_t i = 0; i < s.n; ++i) out[i] = static_cast<std::uint8_t>(luminance(px + i * 12) >> 8);
  }
  return s;
}

std::uint64_t sum_abs_diff(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t n) {
  // Sixteen bytes at a time with the block sum-of-absolute-differences instruction (SSE2, present on
  // every x86-64 processor); the rest byte by byte.
  __m128i acc = _mm_setzero_si128();
  std::uint64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Each 64-bit lane grows by at most 8 * 255 per step.
    acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
  }
  std::uint64_t lanes[2];
  std::memcpy(lanes, &acc, sizeof lanes);
  std::uint64_t total = lanes[0] + lanes[1];
  for (; i < n; ++i) total += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return total;
}

bool row_masked(std::span<const RowRange> mask, std::uint64_t row) {
  // Ranges are half open: {10, 12} masks rows 10 and 11.
  for (const RowRange& r : mask)
    if (row >= r.first && row < r.second) return true;
  return false;
}

}  // namespace tovenix::longcap
