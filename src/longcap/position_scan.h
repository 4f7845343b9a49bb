#pragma once
// Where a set of frame rows lies in the stitched picture: the scan shared by the placement of a
// resized frame and the scrolled-past check. A position is dropped after 4 rows once its mean
// difference exceeds 6; the least mean wins, the first on ties.

#include <cstdint>
#include <vector>

#include "longcap/luma_samples.h"

namespace tovenix::longcap::detail {

struct ScanResult {
  float best = kNoScore;
  std::int64_t position = -1;  // -1 when no position was scored
};

// Rows of `frame` (their indexes in `rows`) are compared with picture row p + row - base for each
// position p in first .. last inclusive; picture rows outside the picture are left out, and a
// position with fewer than 2 rows compared is ignored.
ScanResult scan_positions(const LumaSamples& frame, const std::vector<std::uint64_t>& rows, std::int64_t base,
                          const LumaSamples& picture, std::int64_t first, std::int64_t last);

// Frame rows r (from `from` to before `to`, the last one excluded) whose difference to row r + 1
// exceeds 0.5, leaving out masked rows.
std::vector<std::uint64_t> distinctive_rows(const LumaSamples& frame, std::uint64_t from, std::uint64_t to,
                                            std::span<const RowRange> mask);

}  // namespace tovenix::longcap::detail
