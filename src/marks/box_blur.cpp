#include "marks/box_blur.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace tovenix::marks {

namespace {

using i64 = std::int64_t;

// ---- Any radius: 64-bit sums and a division per value. Radii past what the covers use, and 0.

// The window sum of the first position: r copies of the first pixel before the edge, the pixels
// themselves, and copies of the last pixel for the part of the window past the far edge. Costs no
// more than the line, however large the radius. Each position's bytes are fetched once, so that
// the channels' loop runs straight through them.
template <class At, class Sums>
void first_window(const At& at, i64 r, i64 last, Sums& sum, std::size_t channels) {
  using Sum = std::remove_reference_t<decltype(sum[0])>;
  const auto add = [&](const std::uint8_t* p, i64 times) {
    for (std::size_t c = 0; c < channels; ++c) sum[c] = static_cast<Sum>(sum[c] + times * p[c]);
  };
  for (std::size_t c = 0; c < channels; ++c) sum[c] = 0;
  add(at(0), r);
  for (i64 i = 0; i <= std::min(r, last); ++i) add(at(i), 1);
  if (r > last) add(at(last), r - last);
}

void blur_rows_any(const PixelRows& from, const PixelRows& to, std::uint32_t width, std::uint32_t height,
                   std::uint32_t radius) {
  const auto r = static_cast<i64>(radius);
  const i64 taps = 2 * r + 1, last = i64{width} - 1;
  for (i64 y = 0; y < i64{height}; ++y) {
    const std::uint8_t* src = from.row(y);
    std::uint8_t* dst = to.row(y);
    const auto at = [&](i64 i) { return src + static_cast<std::size_t>(std::clamp<i64>(i, 0, last)) * 4; };
    std::array<i64, 4> sum{};
    first_window(at, r, last, sum, 4);
    for (i64 i = 0; i <= last; ++i) {
      const std::uint8_t* in = at(i + r + 1);
      const std::uint8_t* gone = at(i - r);
      for (int c = 0; c < 4; ++c) {
        dst[i * 4 + c] = static_cast<std::uint8_t>(sum[c] / taps);
        sum[c] += in[c] - gone[c];
      }
    }
  }
}

void blur_columns_any(const PixelRows& from, const PixelRows& to, std::uint32_t width, std::uint32_t height,
                      std::uint32_t radius) {
  const auto r = static_cast<i64>(radius);
  const i64 taps = 2 * r + 1, last = i64{height} - 1;
  const std::size_t row = std::size_t{width} * 4;
  const auto line = [&](i64 i) -> const std::uint8_t* { return from.row(std::clamp<i64>(i, 0, last)); };
  std::vector<i64> sum(row, 0);
  first_window(line, r, last, sum, row);
  for (i64 y = 0; y <= last; ++y) {
    std::uint8_t* dst = to.row(y);
    for (std::size_t c = 0; c < row; ++c) dst[c] = static_cast<std::uint8_t>(sum[c] / taps);
    const std::uint8_t *in = line(y + r + 1), *gone = line(y - r);
    for (std::size_t c = 0; c < row; ++c) sum[c] += in[c] - gone[c];
  }
}

// ---- Radii up to 63: 16-bit sums, laid out so that the compiler keeps many of them in each vector.

// A row's running sum depends on the step before, so rows are blurred several at a time: a strip
// of rows is turned on its side, one column of the strip (the same pixel of each row) after the
// other, and the running sums then advance along the strip with every lane of a vector in a
// different row or channel.
constexpr std::size_t kStripRows = 16;
constexpr std::size_t kLanes = kStripRows * 4;  // bytes in one column of a strip

// Four pixels of four rows turned into four pixels of four columns. The shuffles are the
// compiler's own vector operations (GCC and clang both have them), so the turn takes a few vector
// instructions for sixteen pixels where a pixel at a time would take a load and a store for each.
using PixelQuad = std::uint32_t __attribute__((vector_size(16)));

void turn_quad(const std::array<const std::uint8_t*, 4>& from, const std::array<std::uint8_t*, 4>& to) {
  PixelQuad r0, r1, r2, r3;
  std::memcpy(&r0, from[0], 16), std::memcpy(&r1, from[1], 16);
  std::memcpy(&r2, from[2], 16), std::memcpy(&r3, from[3], 16);
  const PixelQuad t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
  const PixelQuad t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
  const PixelQuad t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
  const PixelQuad t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  const PixelQuad c0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  const PixelQuad c1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  const PixelQuad c2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  const PixelQuad c3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  std::memcpy(to[0], &c0, 16), std::memcpy(to[1], &c1, 16);
  std::memcpy(to[2], &c2, 16), std::memcpy(to[3], &c3, 16);
}

// Columns -r .. width + r of the strip, edge pixels repeated; rows past the block repeat its last
// row (their results are dropped).
void turn_strip(const PixelRows& from, i64 y0, i64 rows, std::uint32_t width, std::size_t r,
                std::uint8_t* columns) {
  std::array<const std::uint8_t*, kStripRows> src;
  for (std::size_t k = 0; k < kStripRows; ++k) src[k] = from.row(y0 + std::min<i64>(static_cast<i64>(k), rows - 1));
  const auto column = [&](std::size_t x) { return columns + (r + x) * kLanes; };  // pixel x of every row
  std::size_t x = 0;
  for (; x + 4 <= width; x += 4)
    for (std::size_t k = 0; k < kStripRows; k += 4)
      turn_quad({src[k] + 4 * x, src[k + 1] + 4 * x, src[k + 2] + 4 * x, src[k + 3] + 4 * x},
                {column(x) + 4 * k, column(x + 1) + 4 * k, column(x + 2) + 4 * k, column(x + 3) + 4 * k});
  for (; x < width; ++x)
    for (std::size_t k = 0; k < kStripRows; ++k) std::memcpy(column(x) + 4 * k, src[k] + 4 * x, 4);
  for (std::size_t i = 0; i < r; ++i) std::memcpy(columns + i * kLanes, column(0), kLanes);
  for (std::size_t i = 0; i <= r; ++i) std::memcpy(column(width + i), column(width - 1), kLanes);
}

// The loops that write the means are kept out of line, with the divider passed by value: inlined
// into the code that makes the divider, the compiler stops treating the product as a 16-bit high
// half and widens every lane to 32 bits, which costs about half the speed of the whole blur.
[[gnu::noinline]] void blur_strip(const std::uint8_t* columns, std::uint8_t* strip, std::uint32_t width,
                                  std::size_t r, WindowDivider divide) {
  std::array<std::uint16_t, kLanes> sum{};
  for (std::size_t i = 0; i <= 2 * r; ++i)
    for (std::size_t j = 0; j < kLanes; ++j) sum[j] = static_cast<std::uint16_t>(sum[j] + columns[i * kLanes + j]);
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* in = columns + (x + 2 * r + 1) * kLanes;  // the column entering the window
    const std::uint8_t* gone = columns + x * kLanes;              // the one leaving it
    std::uint8_t* out = strip + x * kLanes;
    for (std::size_t j = 0; j < kLanes; ++j) {
      out[j] = divide(sum[j]);
      sum[j] = static_cast<std::uint16_t>(sum[j] + in[j] - gone[j]);
    }
  }
}

// One row of the vertical pass: every byte's mean, then every window moved one row down.
[[gnu::noinline]] void slide_row(std::uint16_t* sum, const std::uint8_t* in, const std::uint8_t* gone,
                                 std::uint8_t* out, std::size_t bytes, WindowDivider divide) {
  for (std::size_t c = 0; c < bytes; ++c) {
    out[c] = divide(sum[c]);
    sum[c] = static_cast<std::uint16_t>(sum[c] + in[c] - gone[c]);
  }
}

using StripRows = std::array<std::uint8_t*, kStripRows>;

void untangle_strip(const std::uint8_t* strip, const StripRows& dst, i64 rows, std::uint32_t width) {
  const auto column = [&](std::size_t x) { return strip + x * kLanes; };
  std::size_t x = 0;
  if (rows == static_cast<i64>(kStripRows)) {
    for (; x + 4 <= width; x += 4)
      for (std::size_t k = 0; k < kStripRows; k += 4)
        turn_quad({column(x) + 4 * k, column(x + 1) + 4 * k, column(x + 2) + 4 * k, column(x + 3) + 4 * k},
                  {dst[k] + 4 * x, dst[k + 1] + 4 * x, dst[k + 2] + 4 * x, dst[k + 3] + 4 * x});
  }
  for (; x < width; ++x)
    for (std::size_t k = 0; k < static_cast<std::size_t>(rows); ++k) std::memcpy(dst[k] + 4 * x, column(x) + 4 * k, 4);
}

// The horizontal pass over the rows y0 .. y0 + rows - 1 (at most a strip), each written to the row
// that row_of gives for it.
template <class RowOf>
void blur_strip_rows(const PixelRows& from, i64 y0, i64 rows, std::uint32_t width, std::size_t r,
                     WindowDivider divide, BlurBuffers& buffers, const RowOf& row_of) {
  buffers.columns.resize((std::size_t{width} + 2 * r + 1) * kLanes);
  buffers.strip.resize(std::size_t{width} * kLanes);
  turn_strip(from, y0, rows, width, r, buffers.columns.data());
  blur_strip(buffers.columns.data(), buffers.strip.data(), width, r, divide);
  StripRows dst;
  for (std::size_t k = 0; k < kStripRows; ++k) dst[k] = row_of(y0 + std::min<i64>(static_cast<i64>(k), rows - 1));
  untangle_strip(buffers.strip.data(), dst, rows, width);
}

void blur_rows_fast(const PixelRows& from, const PixelRows& to, std::uint32_t width, std::uint32_t height,
                    std::uint32_t radius, BlurBuffers& buffers) {
  const WindowDivider divide(2 * radius + 1);
  for (i64 y0 = 0; y0 < i64{height}; y0 += static_cast<i64>(kStripRows))
    blur_strip_rows(from, y0, std::min<i64>(static_cast<i64>(kStripRows), i64{height} - y0), width, radius, divide,
                    buffers, [&](i64 y) { return to.row(y); });
}

// Down the columns every byte of a row is an independent lane, so the running sums of a whole row
// advance together.
void blur_columns_fast(const PixelRows& from, const PixelRows& to, std::uint32_t width, std::uint32_t height,
                       std::uint32_t radius, BlurBuffers& buffers) {
  const WindowDivider divide(2 * radius + 1);
  const auto r = static_cast<i64>(radius);
  const i64 last = i64{height} - 1;
  const std::size_t row = std::size_t{width} * 4;
  const auto line = [&](i64 i) -> const std::uint8_t* { return from.row(std::clamp<i64>(i, 0, last)); };
  buffers.sums.resize(row);
  std::uint16_t* sum = buffers.sums.data();
  first_window(line, r, last, sum, row);
  for (i64 y = 0; y <= last; ++y) slide_row(sum, line(y + r + 1), line(y - r), to.row(y), row, divide);
}

void blur_rows(const PixelRows& from, const PixelRows& to, std::uint32_t width, std::uint32_t height,
               std::uint32_t radius, BlurBuffers& buffers) {
  if (WindowDivider::fits(2 * std::uint64_t{radius} + 1))
    blur_rows_fast(from, to, width, height, radius, buffers);
  else
    blur_rows_any(from, to, width, height, radius);
}

void blur_columns(const PixelRows& from, const PixelRows& to, std::uint32_t width, std::uint32_t height,
                  std::uint32_t radius, BlurBuffers& buffers) {
  if (WindowDivider::fits(2 * std::uint64_t{radius} + 1))
    blur_columns_fast(from, to, width, height, radius, buffers);
  else
    blur_columns_any(from, to, width, height, radius);
}

// Both passes in place. The rows of the horizontal pass go into a ring just deep enough for the
// vertical windows, strip by strip as the vertical pass reaches them, so that they stay in cache
// where a copy of the whole block would not. A strip reads its rows of the block before the
// vertical pass writes them: it is always at least one row ahead.
void blur_block_fast(const PixelRows& block, std::uint32_t width, std::uint32_t height, std::uint32_t radius,
                     BlurBuffers& buffers) {
  const WindowDivider divide(2 * radius + 1);
  const auto r = static_cast<i64>(radius);
  const i64 last = i64{height} - 1;
  const std::size_t row = std::size_t{width} * 4;
  // The windows of row y reach back to row y - r; the strips run ahead up to row y + r + kStripRows.
  const i64 depth = std::min<i64>(i64{height}, 2 * r + 2 + static_cast<i64>(kStripRows));
  buffers.between.resize(static_cast<std::size_t>(depth) * row);
  const auto ring = [&](i64 y) { return buffers.between.data() + static_cast<std::size_t>(y % depth) * row; };
  i64 done = 0;  // rows of the horizontal pass in the ring
  const auto reach = [&](i64 y) {
    while (done <= y) {
      const i64 rows = std::min<i64>(static_cast<i64>(kStripRows), i64{height} - done);
      blur_strip_rows(block, done, rows, width, radius, divide, buffers, ring);
      done += rows;
    }
  };
  const auto line = [&](i64 y) -> const std::uint8_t* { return ring(std::clamp<i64>(y, 0, last)); };
  reach(std::min(r, last));
  buffers.sums.resize(row);
  std::uint16_t* sum = buffers.sums.data();
  first_window(line, r, last, sum, row);
  for (i64 y = 0; y <= last; ++y) {
    reach(std::min(y + r + 1, last));
    slide_row(sum, line(y + r + 1), line(y - r), block.row(y), row, divide);
  }
}

}  // namespace

void box_blur_pass(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t radius, bool horizontal) {
  if (width == 0 || height == 0) return;
  const PixelRows from{const_cast<std::uint8_t*>(source.data()), std::size_t{width} * 4};
  const PixelRows to{destination.data(), std::size_t{width} * 4};
  BlurBuffers buffers;
  if (horizontal)
    blur_rows(from, to, width, height, radius, buffers);
  else
    blur_columns(from, to, width, height, radius, buffers);
}

void box_blur_block(const PixelRows& block, std::uint32_t width, std::uint32_t height, std::uint32_t radius,
                    BlurBuffers& buffers) {
  if (width == 0 || height == 0) return;
  if (!WindowDivider::fits(2 * std::uint64_t{radius} + 1)) {
    const std::size_t bytes = std::size_t{width} * height * 4;
    if (buffers.between.size() < bytes) buffers.between.resize(bytes);
    const PixelRows between{buffers.between.data(), std::size_t{width} * 4};
    blur_rows_any(block, between, width, height, radius);
    blur_columns_any(between, block, width, height, radius);
    return;
  }
  blur_block_fast(block, width, height, radius, buffers);
}

}  // namespace tovenix::marks
