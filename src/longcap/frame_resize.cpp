// A frame of another size (the window under the selection was resized): it is located in the
// picture, the picture takes the frame's row length, and the frame is placed at its end.

#include <algorithm>
#include <cstring>

#include "longcap/position_scan.h"
#include "longcap/stitch_steps.h"

namespace tovenix::longcap::detail {
namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// The scroll position where the frame lies in the picture, when it can be found.
std::optional<i64> locate_frame(const StitchState& st, const OrientedImage& frame) {
  const OrientedImage& pic = st.stitched;
  const u64 w = std::min(frame.cols, pic.cols);
  if (frame.rows < 32 || pic.rows < 32 || w < 8) return std::nullopt;
  const LumaSamples frame_samples = sample_luma(frame, w);
  const LumaSamples pic_samples = sample_luma(pic, w);
  const std::vector<u64> rows = distinctive_rows(frame_samples, 0, frame.rows, st.mask_rows);
  if (rows.size() < 2) return std::nullopt;
  const i64 last = static_cast<i64>(pic.rows);
  const i64 first = std::max<i64>(0, last - 2 * static_cast<i64>(frame.rows));
  const ScanResult found = scan_positions(frame_samples, rows, 0, pic_samples, first, last);
  if (found.position < 0 || found.best > 2.0f) return std::nullopt;
  return st.origin + found.position;
}

void set_row_length(std::vector<std::uint8_t>& pixels, u64 rows, u64 old_cols, u64 new_cols) {
  std::vector<std::uint8_t> out(rows * new_cols * 4, 0);
  const u64 keep = std::min(old_cols, new_cols) * 4;
  for (u64 r = 0; r < rows; ++r) std::memcpy(out.data() + r * new_cols * 4, pixels.data() + r * old_cols * 4, keep);
  pixels = std::move(out);
}

}  // namespace

StitchOutcome place_resized_frame(StitchState& st, OrientedImage frame) {
  const std::optional<i64> located = locate_frame(st, frame);
  const i64 frame_rows = static_cast<i64>(frame.rows);
  const i64 end = st.origin + static_cast<i64>(st.stitched.rows);
  const i64 start = located.value_or(end - frame_rows);
  const i64 from = std::clamp<i64>(end - start, 0, frame_rows);
  const u64 add = start + frame_rows > end ? static_cast<u64>(frame_rows - from) : 0;
  // The row limit holds here as on every other path: a resize must not take the picture past it.
  if (st.stitched.rows + st.tail_rows + add > st.limit) return {OutcomeKind::Limit};

  st.width_change_rows = st.stitched.rows;
  if (frame.cols != st.stitched.cols) {
    set_row_length(st.stitched.pixels, st.stitched.rows, st.stitched.cols, frame.cols);
    if (st.tail_rows > 0) set_row_length(st.tail, st.tail_rows, st.stitched.cols, frame.cols);
    st.stitched.cols = frame.cols;
  }
  st.static_threshold = 0;
  st.header_cut = 0;
  st.profile_frames = 0;
  st.column_hits.fill(0);
  st.profile_len = 0;
  st.profile.fill(0);
  if (add > 0) {
    append_rows(st.stitched, frame, static_cast<u64>(from), add);
    st.committed = true;
    st.footer_rows = 0;
  }
  st.anchor = st.origin + static_cast<i64>(st.stitched.rows) - frame_rows;
  st.last_frame = std::move(frame);
  st.fail_streak = 0;
  return {OutcomeKind::NoMatch, NoMatchReason::SizeChanged};
}

}  // namespace tovenix::longcap::detail
