#pragma once
// The offset search: how many rows the content moved between the last accepted frame and a new one.

#include <cstdint>
#include <span>
#include <vector>

#include "longcap/luma_samples.h"

namespace tovenix::longcap {

enum class SearchMode { Plain, Smoothed };

struct SearchInput {
  const LumaSamples& last;
  const LumaSamples& next;
  std::uint64_t header = 0, footer = 0, rows = 0, min_overlap = 0;
  std::span<const RowRange> mask;
};

struct OffsetSearch {
  std::int64_t best_offset = 0;  // 0 when no candidate was scored
  float best_score = kNoScore;
  std::int64_t max_shift = 0;    // L: scores[L + i] belongs to offset i
  std::vector<float> scores;

  bool found() const { return best_score != kNoScore; }
};

// Tries every offset -L..L (but 0) whose overlap is at least the minimum, about 160 row pairs each,
// dropping a candidate after 8 pairs once it is clearly worse than the best so far. On equal scores
// the earlier, more negative offset stays.
OffsetSearch search_offsets(const SearchInput& in, SearchMode mode);

// The least score among offsets other than 0 lying more than 2 rows from the best; kNoScore if none.
float second_best_score(const OffsetSearch& search);

}  // namespace tovenix::longcap
