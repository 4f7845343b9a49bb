/*
 * Slides chosen frame rows along the stitched picture to find the position with the least mean
 * difference, and picks rows that stand out from the row below them.
 */
#include "longcap/position_scan.h"

namespace tovenix::longcap::detail {

ScanResult scan_positions(const LumaSamples& frame, const std::vector<std::uint64_t>& rows, std::int64_t base,
                          const LumaSamples& picture, std::int64_t first, std::int64_t last) {
  ScanResult out;
  const auto picture_rows = static_cast<std::int64_t>(picture.rows);
  for (std::int64_t p = first; p <= last; ++p) {
    float sum = 0.0f;
    std::uint32_t count = 0;
    for (std::uint64_t k : rows) {
      // With p = 100, base = 30 and k = 40 the row is compared with picture row 110.
      const std::int64_t target = p + static_cast<std::int64_t>(k) - base;
      if (target < 0 || target >= picture_rows) continue;
      sum += row_difference(frame, k, picture, static_cast<std::uint64_t>(target));
      ++count;
      // This leaves only the row loop: the partial mean, above 6, still goes to the comparison
      // below.
      if (count >= 4 && sum / static_cast<float>(count) > 6.0f) break;
    }
    if (count < 2) continue;
    const float mean = sum / static_cast<float>(count);
    if (mean < out.best) {
      out.best = mean;
      out.position = p;
    }
  }
  return out;
}

std::vector<std::uint64_t> distinctive_rows(const LumaSamples& frame, std::uint64_t from, std::uint64_t to,
                                            std::span<const RowRange> mask) {
  std::vector<std::uint64_t> out;
  // Writing k + 1 < to, not k < to - 1, avoids unsigned wraparound when `to` is 0.
  for (std::uint64_t k = from; k + 1 < to; ++k) {
    if (row_masked(mask, k)) continue;
    if (row_difference(frame, k, frame, k + 1) > 0.5f) out.push_back(k);
  }
  return out;
}

}  // namespace tovenix::longcap::detail
