/*
 * Turns stitch results into the next scroll step and a stop decision, and compares two frames by
 * sampling. The adaptation keeps nothing itself: step and counters live in the caller's
 * AutoTuning, so the same object must be passed for every outcome of a run. The frame comparison
 * has no state.
 */
#include "longcap/auto_tuning.h"

#include <algorithm>
#include <cmath>

namespace tovenix::longcap {

AutoVerdict adapt_tuning(AutoTuning& t, const StitchOutcome& outcome) {
  switch (outcome.kind) {
    case OutcomeKind::Appended:
    case OutcomeKind::Prepended: {
      t.still = 0;
      t.misses = 0;
      const float c = outcome.confidence;
      if (c < 0.4f) {
        t.fraction = std::min(0.55, std::max(0.22, t.fraction * 0.7));
        t.streak = 0;
      } else if (c >= 0.6f) {
        ++t.streak;
        // The streak is not reset after growing, so every further strong match grows the step
        // again: 0.34, 0.381, then about 0.427, up to 0.55.
        if (t.streak >= 2) t.fraction = std::min(t.fraction * 1.12, 0.55);
      } else {
        // Also a confidence that is not a number: neither comparison above holds for it.
        t.fraction = std::max(t.fraction, 0.34);
        t.streak = 0;
      }
      return {};
    }
    // Unchanged and failed results leave each other's counter alone; only a placed frame clears
    // both. Unchanged, failed, unchanged, unchanged therefore stops the run.
    case OutcomeKind::Unchanged:
      ++t.still;
      if (t.still > 2) return {true, kEndNotice};
      return {};
    case OutcomeKind::NoMatch:
      ++t.misses;
      t.fraction = std::min(0.55, std::max(0.14, t.fraction * 0.72));
      t.streak = 0;
      if (t.misses > 3) return {true, kFrameNotice};
      return {};
    case OutcomeKind::Limit: return {true, std::nullopt};
  }
  return {};
}

bool frames_differ(const RgbaImage& previous, const RgbaImage& next) {
  if (previous.width != next.width || previous.height != next.height) return true;
  const std::vector<std::uint8_t>& p = previous.pixels;
  const std::vector<std::uint8_t>& n = next.pixels;
  // Keeps the divisor above zero and the reads of the new buffer in range.
  if (p.size() < 3 || n.size() < p.size()) return false;
  std::uint64_t sum = 0, count = 0;
  for (std::size_t k = 0; 16 * k + 2 < p.size(); ++k) {
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t i = 16 * k + c;
      sum += static_cast<std::uint64_t>(std::abs(int{p[i]} - int{n[i]}));
    }
    count += 3;
  }
  const float mean = static_cast<float>(sum) / static_cast<float>(count);
  return mean >= 2.6f;
}

}  // namespace tovenix::longcap
