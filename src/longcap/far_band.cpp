// The far-side band: a strip at the end of every row (a scroll bar track, a window edge) that stays
// still while the content scrolls. It is measured on every append and cut off the output.

#include <algorithm>
#include <cmath>

#include "longcap/stitch_steps.h"
#include "longcap/stitcher.h"

namespace tovenix::longcap {
namespace detail {

// Compares the same row and column in both frames: content that scrolled differs there, a still
// strip does not. It must run before last_frame is replaced, and needs equal row lengths of at
// least 32 pixels.
void update_far_side_profile(StitchState& st, const OrientedImage& frame, std::int64_t end, std::int64_t offset,
                             std::uint64_t h) {
  st.profile_len = 32;
  const std::int64_t stop = end - offset;
  // Thins long spans: 480 rows give a step of 10, so 48 rows are read per column.
  const std::int64_t step = std::max<std::int64_t>(1, (stop - static_cast<std::int64_t>(h)) / 48);
  for (std::uint64_t k = 0; k < 32; ++k) {
    const std::uint64_t c = frame.cols - 32 + k;
    float sum = 0.0f;
    std::uint32_t count = 0;
    for (std::int64_t t = static_cast<std::int64_t>(h); t < stop; t += step) {
      const auto row = static_cast<std::uint64_t>(t);
      sum += std::fabs(pixel_luma(frame.row(row) + c * 4) - pixel_luma(st.last_frame.row(row) + c * 4));
      ++count;
    }
    st.profile[k] = count == 0 ? 0.0f : sum / static_cast<float>(count);
  }
  std::array<float, 32> sorted = st.profile;
  std::sort(sorted.begin(), sorted.end());
  // Ranks 3 and 24 keep a few extreme columns from setting the scale: with values 1 and 21 the
  // threshold is 8, unless the floor is higher.
  float threshold = sorted[3] + 0.35f * (sorted[24] - sorted[3]);
  const float floor = st.best_score + 4.0f;
  threshold = std::isnan(threshold) ? floor : std::max(threshold, floor);
  st.static_threshold = threshold;
  for (std::uint64_t k = 0; k < 32; ++k)
    if (st.profile[k] <= threshold) st.column_hits[k] += 1;
  st.profile_frames += 1;
}

}  // namespace detail

std::uint64_t far_band_cut(const StitchState& st) {
  const std::uint64_t n = st.profile_frames;
  if (n < 2 || st.stitched.cols < 49) return 0;
  const auto n32 = static_cast<std::uint32_t>(n);
  // The outermost column must have been still in at least four fifths of the measured frames, for
  // example 4 of 5.
  if (5u * st.column_hits[31] < 4u * n32) return 0;
  auto static_overall = [&](int k) { return 2u * st.column_hits[static_cast<std::size_t>(k)] > n32; };
  std::uint64_t cut = 0;
  int gap = 0;
  for (int k = 31; k >= 0; --k) {
    if (static_overall(k)) {
      cut = static_cast<std::uint64_t>(32 - k);
      // One or two moving columns inside the band are bridged; a third in a row ends the walk
      // inward.
      gap = 0;
    } else if (++gap == 3) {
      break;
    }
  }
  // The width test must precede the column lookup, since a cut of 32 would index column -1.
  if (cut == 0 || cut > 24 || static_overall(31 - static_cast<int>(cut))) return 0;
  return cut;
}

}  // namespace tovenix::longcap
