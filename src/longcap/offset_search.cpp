/*
 * Finds how far the content moved between two frames by trying row shifts in both directions and
 * scoring each by the mean difference of the rows it lays over each other. `search_offsets`
 * compares plain luma bytes or vertically smoothed ones, and keeps every shift's score beside the
 * best. `second_best_score` then reads that table, so a caller can see how clearly the best shift
 * stands out.
 */
#include "longcap/offset_search.h"

#include <algorithm>
#include <cmath>

namespace tovenix::longcap {
namespace {

// For every row and sample, the mean luma byte of the row and its neighbours that exist.
std::vector<float> smoothed_rows(const LumaSamples& s) {
  std::vector<float> out(s.rows * s.n);
  for (std::uint64_t r = 0; r < s.rows; ++r) {
    // The first and last rows average two rows instead of three; with a single row, both bounds
    // are 0 and it stands alone.
    const std::uint64_t lo = r == 0 ? 0 : r - 1, hi = std::min(s.rows - 1, r + 1);
    const float count = static_cast<float>(hi - lo + 1);
    for (std::uint64_t i = 0; i < s.n; ++i) {
      std::uint32_t sum = 0;
      for (std::uint64_t k = lo; k <= hi; ++k) sum += s.row(k)[i];
      out[r * s.n + i] = static_cast<float>(sum) / count;
    }
  }
  return out;
}

float smoothed_difference(const std::vector<float>& a, std::uint64_t ra, const std::vector<float>& b, std::uint64_t rb,
                          std::uint64_t n) {
  float sum = 0.0f;
  const float* pa = a.data() + ra * n;
  const float* pb = b.data() + rb * n;
  for (std::uint64_t i = 0; i < n; ++i) sum += std::fabs(pa[i] - pb[i]);
  return sum / static_cast<float>(n);
}

}  // namespace

OffsetSearch search_offsets(const SearchInput& in, SearchMode mode) {
  OffsetSearch out;
  const std::int64_t rows = static_cast<std::int64_t>(in.rows);
  const std::int64_t h = static_cast<std::int64_t>(in.header), f = static_cast<std::int64_t>(in.footer);
  const std::int64_t r = rows - h - f;
  const std::int64_t m = static_cast<std::int64_t>(in.min_overlap);
  const std::int64_t L = std::max<std::int64_t>(0, r - m);
  out.max_shift = L;
  // Shift i is stored at index L + i. With 100 rows, header and footer of 10 and a minimum overlap
  // of 20, L is 60 and the table has 121 entries.
  out.scores.assign(static_cast<std::size_t>(2 * L + 1), kNoScore);
  const std::uint64_t n = in.next.n;
  if (n == 0 || in.last.n != n) return out;

  std::vector<float> smooth_last, smooth_next;
  if (mode == SearchMode::Smoothed) {
    smooth_last = smoothed_rows(in.last);
    smooth_next = smoothed_rows(in.next);
  }

  float best = kNoScore;
  for (std::int64_t i = -L; i <= L; ++i) {
    if (i == 0) continue;
    const std::int64_t overlap = r - (i < 0 ? -i : i);
    if (overlap < m) continue;
    // Long overlaps are thinned out: 800 rows are read in steps of 5, while anything below 320 is
    // read row by row.
    const std::int64_t step = std::max<std::int64_t>(1, overlap / 160);
    const float give_up = 2.0f * best + 4.0f;  // +inf while no best exists
    float S = 0.0f;
    std::uint32_t N = 0;
    const std::int64_t stop = rows - f - std::max<std::int64_t>(0, i);
    for (std::int64_t I = h + std::max<std::int64_t>(0, -i); I < stop; I += step) {
      const std::int64_t P = I + i;
      if (row_masked(in.mask, static_cast<std::uint64_t>(I)) || row_masked(in.mask, static_cast<std::uint64_t>(P))) continue;
      const float d = mode == SearchMode::Plain
                          ? row_difference(in.next, static_cast<std::uint64_t>(I), in.last, static_cast<std::uint64_t>(P))
                          : smoothed_difference(smooth_next, static_cast<std::uint64_t>(I), smooth_last,
                                                static_cast<std::uint64_t>(P), n);
      N += 1;
      S += d;
      // A shift dropped here still gets its partial mean as score, but that exceeds twice the best
      // plus 4 and so can't win.
      if (N >= 8 && S / static_cast<float>(N) > give_up) break;
    }
    if (N >= 4) {
      const float score = S / static_cast<float>(N);
      out.scores[static_cast<std::size_t>(L + i)] = score;
      // On a tie the earlier, more negative shift stays.
      if (score < best) {
        best = score;
        out.best_offset = i;
      }
    }
  }
  out.best_score = best;
  return out;
}

float second_best_score(const OffsetSearch& search) {
  float second = kNoScore;
  const std::int64_t L = search.max_shift;
  for (std::int64_t i = -L; i <= L; ++i) {
    if (i == 0) continue;
    const std::int64_t gap = i - search.best_offset;
    // Shifts within two rows of the best are left out, as they often score nearly as well for the
    // same match; for a best of 40, that is 38 to 42.
    if (gap >= -2 && gap <= 2) continue;
    second = std::min(second, search.scores[static_cast<std::size_t>(L + i)]);
  }
  return second;
}

}  // namespace tovenix::longcap
