// The checks that read full pixels: the seam where a forward move meets known rows, and a large
// backward jump against the stitched rows.

#include <algorithm>
#include <cmath>

#include "longcap/stitch_steps.h"

namespace tovenix::longcap::detail {
namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// The larger value comes first because the subtraction is unsigned and would wrap. The shift drops
// the low 8 bits, so a raw difference of 700 gives 2 and one below 256 gives 0.
std::uint32_t luma_distance(const std::uint8_t* a, const std::uint8_t* b) {
  const std::uint32_t ya = luminance(a), yb = luminance(b);
  return (ya > yb ? ya - yb : yb - ya) >> 8;
}

// Mean float luma of rows row-1 .. row+1 that exist, at one column.
float smoothed_luma(const OrientedImage& img, i64 row, u64 col) {
  float sum = 0.0f;
  int count = 0;
  for (i64 r = row - 1; r <= row + 1; ++r) {
    if (r < 0 || r >= static_cast<i64>(img.rows)) continue;
    sum += pixel_luma(img.row(static_cast<u64>(r)) + col * 4);
    ++count;
  }
  // The first and last rows of an image average two rows instead of three; dividing by the real
  // count keeps them from coming out darker.
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

}  // namespace

// Compares s frame rows from e with the s stitched rows just above g, first pixel by pixel, then
// smoothed over three rows. Passing either test is enough. The stitched rows must be at least as
// wide as the columns sampled here.
bool verify_seam(const StitchState& st, const OrientedImage& frame, i64 e, i64 s, i64 g, u64 w) {
  const OrientedImage& pic = st.stitched;
  // A seam with no rows, or one reaching outside either image, cannot be compared and is accepted.
  if (s <= 0 || e < 0 || e + s > static_cast<i64>(frame.rows) || g - s < 0 || g > static_cast<i64>(pic.rows)) return true;
  const u64 c = std::max<u64>(1, w / 64);
  const u64 below = std::min(w, frame.cols);
  // The number of columns the loops visit, rounded up: w = 1000 gives a stride of 15 and 67
  // samples, the last at column 990.
  const u64 q = (below + c - 1) / c;
  if (q == 0) return true;

  float total = 0.0f;
  for (i64 j = 0; j < s; ++j) {
    const std::uint8_t* a = frame.row(static_cast<u64>(e + j));
    const std::uint8_t* b = pic.row(static_cast<u64>(g - s + j));
    std::uint64_t sum = 0;
    for (u64 x = 0; x < below; x += c) sum += luma_distance(a + x * 4, b + x * 4);
    total += static_cast<float>(sum) / static_cast<float>(q);
  }
  if (total / static_cast<float>(s) <= 2.0f) return true;

  // Averaging neighbouring rows softens sharp horizontal edges, so content drawn a fraction of a
  // row off can still pass the same limit of 2.0.
  float smooth_total = 0.0f;
  for (i64 j = 0; j < s; ++j) {
    float row_sum = 0.0f;
    for (u64 x = 0; x < below; x += c)
      row_sum += std::fabs(smoothed_luma(frame, e + j, x) - smoothed_luma(pic, g - s + j, x));
    smooth_total += row_sum / static_cast<float>(q);
  }
  return smooth_total / static_cast<float>(s) <= 2.0f;
}

// Works in scroll positions: `a` is that of the frame's first row, so position p is frame row p -
// a and stitched row p - origin. With a = -500, origin = -200, 800 frame rows and 2000 stitched
// rows, the overlap runs from -200 to 300 and starts at frame row 300, stitched row 0.
std::optional<float> verify_backward_jump(const StitchState& st, const OrientedImage& frame, i64 a, u64 h, u64 f, u64 w) {
  if (!st.committed) return std::nullopt;
  const OrientedImage& pic = st.stitched;
  const i64 rows = static_cast<i64>(frame.rows);
  i64 lo = std::max(st.origin, a);
  const i64 hi = std::min(a + rows, st.origin + static_cast<i64>(pic.rows));
  if (hi - lo < 16) return std::nullopt;
  lo = std::max(lo, st.origin + static_cast<i64>(st.width_change_rows));
  if (hi - lo < 16 || frame.cols < 8) return std::nullopt;

  // Long overlaps are thinned out: 800 shared rows are read at every 5th row, which makes 160
  // samples.
  const i64 step = std::max<i64>(1, (hi - lo) / 160);
  const u64 c = std::max<u64>(1, std::min(frame.cols, w) / 64);
  const u64 q = (frame.cols + c - 1) / c;
  auto measure = [&](const std::uint8_t* x, const std::uint8_t* y) {
    std::uint64_t sum = 0;
    for (u64 col = 0; col < frame.cols; col += c) sum += luma_distance(x + col * 4, y + col * 4);
    return static_cast<float>(sum) / static_cast<float>(q);
  };
  float total = 0.0f;
  std::uint32_t counted = 0;
  for (i64 p = lo; p < hi; p += step) {
    const i64 k = p - a;
    if (k < static_cast<i64>(h) || k >= rows - static_cast<i64>(f) || k + 1 >= rows) continue;
    if (row_masked(st.mask_rows, static_cast<u64>(k))) continue;
    const std::uint8_t* row = frame.row(static_cast<u64>(k));
    // A row that hardly differs from the next one would match many places, so it must not pull the
    // mean down. This look-ahead is why the frame's last row is left out above.
    if (measure(row, frame.row(static_cast<u64>(k + 1))) <= 0.5f) continue;
    total += measure(row, pic.row(static_cast<u64>(p - st.origin)));
    ++counted;
  }
  if (counted < 4) return std::nullopt;
  return total / static_cast<float>(counted);
}

}  // namespace tovenix::longcap::detail
