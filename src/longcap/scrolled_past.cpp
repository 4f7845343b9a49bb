// The scrolled-past check of the manual loop: after a frame that matched nothing, does it show
// content that lies nowhere in the stitched picture (the user scrolled beyond it)?

#include <algorithm>

#include "longcap/position_scan.h"
#include "longcap/stitch_steps.h"

namespace tovenix::longcap::detail {
namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// A run of frame rows from `start` up to, but not including, `start + height`.
struct Window {
  u64 start = 0, height = 0;
};

// The score of one probe window; none when the window is skipped (too few unmasked rows, or flat).
std::optional<float> probe(const StitchState& st, const LumaSamples& frame, const LumaSamples& pic, Window win) {
  u64 unmasked = 0;
  float steepest = 0.0f;
  for (u64 k = win.start; k < win.start + win.height; ++k) {
    if (!row_masked(st.mask_rows, k)) ++unmasked;
    if (k + 1 < win.start + win.height) steepest = std::max(steepest, row_difference(frame, k, frame, k + 1));
  }
  // A nearly flat window would fit blank parts of the picture and prove nothing, so it gives no
  // vote instead of a bad score.
  if (unmasked < 12 || steepest < 0.5f) return std::nullopt;
  const std::vector<u64> rows = distinctive_rows(frame, win.start, win.start + win.height, st.mask_rows);
  // Unlike a skipped window, kNoScore counts as a score: too few distinctive rows, or a window
  // taller than the picture, speaks for "past".
  if (rows.size() < 2 || pic.rows < win.height) return kNoScore;
  const ScanResult found = scan_positions(frame, rows, static_cast<i64>(win.start), pic, 0,
                                          static_cast<i64>(pic.rows - win.height));
  return found.best;
}

}  // namespace

PastCheck scrolled_past(StitchState& st, const OrientedImage& frame) {
  const u64 rows = frame.rows, cols = frame.cols;
  const u64 w = cols >= 73 ? cols - 24 : cols;
  // Both early returns leave the report empty and the past_* fields of the state as they were.
  if (rows != st.last_frame.rows || cols != st.last_frame.cols || rows < 48 || st.stitched.rows < 16 || w < 8) return {};

  const LumaSamples last = sample_luma(st.last_frame, w);
  const LumaSamples next = sample_luma(frame, w);
  u64 head = 0, foot = 0;
  while (head < rows / 3 && !row_masked(st.mask_rows, head) && row_difference(last, head, next, head) <= 1.0f) ++head;
  while (foot < rows / 3) {
    const u64 r = rows - 1 - foot;
    if (!row_masked(st.mask_rows, r) && row_difference(last, r, next, r) > 1.0f) break;
    ++foot;
  }
  const u64 region = rows - head - foot;
  if (region < 24) return {};
  // Half the region is the ceiling, so the two windows cannot overlap. With 600 rows, head 100 and
  // foot 50, the region is 450 and W is min(64, 50, 225) = 50: the windows start at rows 100 and
  // 500.
  const u64 W = std::min<u64>({64, std::max<u64>(24, rows / 12), region / 2});

  const LumaSamples pic = sample_luma(st.stitched, w);
  const Window windows[2] = {{head, W}, {rows - foot - W, W}};
  float scores[2] = {kNoScore, kNoScore};
  bool scored = false, inside = false;
  // One window found inside settles the answer. If that is the top one, the bottom one is not
  // scanned and reports kNoScore.
  for (int i = 0; i < 2 && !inside; ++i) {
    const std::optional<float> score = probe(st, next, pic, windows[i]);
    if (!score) continue;
    scored = true;
    scores[i] = *score;
    inside = *score <= 2.0f;
  }
  st.past_head = head;
  st.past_foot = foot;
  st.past_top = scores[0];
  st.past_bottom = scores[1];
  PastCheck out;
  // When both windows were skipped there is no evidence, and the frame does not count as past.
  out.past = scored && !inside;
  out.report = PastReport{out.past, scores[0], scores[1], head, foot, st.stitched.rows + st.tail_rows};
  return out;
}

}  // namespace tovenix::longcap::detail
