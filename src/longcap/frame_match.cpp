// Matching a frame of the same size: the identity check, the static header and footer, the offset
// search, and adding the newly revealed rows above or below the picture.

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "longcap/offset_search.h"
#include "longcap/stitch_steps.h"
#include "longcap/stitcher.h"

namespace tovenix::longcap {
namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

StitchOutcome no_match(NoMatchReason reason) { return {OutcomeKind::NoMatch, reason}; }
StitchOutcome unchanged() { return {OutcomeKind::Unchanged}; }

// The measures of a same-size frame against the last one.
struct FrameMeasures {
  u64 header = 0, footer = 0;
  i64 region = 0, min_overlap = 0;
};

FrameMeasures measure_bands(const StitchState& st, const LumaSamples& last, const LumaSamples& next, u64 rows) {
  FrameMeasures m;
  auto same = [&](u64 r) { return row_difference(last, r, next, r); };
  if (!st.horizontal && rows >= 3) {
    while (m.header < rows / 3 && !row_masked(st.mask_rows, m.header) && same(m.header) <= 1.0f) ++m.header;
  }
  if (rows >= 3) {
    while (m.footer < rows / 3) {
      const u64 r = rows - 1 - m.footer;
      if (!row_masked(st.mask_rows, r) && same(r) > 1.0f) break;
      ++m.footer;
    }
  }
  m.region = static_cast<i64>(rows) - static_cast<i64>(m.header) - static_cast<i64>(m.footer);
  m.min_overlap = m.region / 16 >= 13 ? m.region / 16 : 12;
  return m;
}

float measure_flatness(const StitchState& st, const LumaSamples& next, u64 rows, u64 h, u64 f) {
  const i64 span = std::max<i64>(0, static_cast<i64>(rows) - static_cast<i64>(std::max<u64>(f, 3)) - 3 - static_cast<i64>(h));
  const u64 count = static_cast<u64>(span + 1) / 2;
  float sum = 0.0f;
  u64 measured = 0;
  for (u64 j = 0; j < count; ++j) {
    const u64 k = h + 2 * j;
    if (row_masked(st.mask_rows, k) || row_masked(st.mask_rows, k + 3)) continue;
    sum += row_difference(next, k, next, k + 3);
    ++measured;
  }
  return measured == 0 ? 0.0f : sum / static_cast<float>(measured);
}

// Plain search first; the smoothed one when the plain one found nothing good enough.
OffsetSearch find_offset(const StitchState& st, const LumaSamples& last, const LumaSamples& next, u64 rows,
                         const FrameMeasures& m) {
  const SearchInput in{last, next, m.header, m.footer, rows, static_cast<u64>(m.min_overlap), st.mask_rows};
  OffsetSearch plain = search_offsets(in, SearchMode::Plain);
  if (plain.found() && plain.best_score <= 10.0f) return plain;
  OffsetSearch smooth = search_offsets(in, SearchMode::Smoothed);
  if (smooth.found() && smooth.best_score <= 10.0f) return smooth;
  return plain;
}

std::vector<std::uint8_t> copy_rows(const OrientedImage& img, u64 first, u64 count) {
  const u64 stride = img.cols * 4;
  return {img.pixels.begin() + static_cast<std::ptrdiff_t>(first * stride),
          img.pixels.begin() + static_cast<std::ptrdiff_t>((first + count) * stride)};
}

void drop_last_rows(OrientedImage& img, u64 count) {
  img.rows -= count;
  img.pixels.resize(img.rows * img.cols * 4);
}

// The footer rows of the first frame still inside `stitched` before anything was committed. After a
// size change the picture may be shorter than the new frame's footer; it never gives up more rows
// than it has.
u64 own_footer(const StitchState& st, u64 f) { return std::min(f, st.stitched.rows); }

struct Decision {
  i64 offset = 0;
  i64 anchor = 0;  // a': where the new frame starts
  float confidence = 0;
  FrameMeasures m;
  u64 w = 0;
};

StitchOutcome prepend(StitchState& st, OrientedImage& frame, Decision d) {
  const u64 h = d.m.header, f = d.m.footer;
  if (-2 * d.offset > d.m.region) {
    const std::optional<float> jump = detail::verify_backward_jump(st, frame, d.anchor, h, f, d.w);
    if (jump && *jump > 2.0f) return no_match(NoMatchReason::Mismatch);
  }
  // The first frame's header leaves the top of the picture with the first move back, as the first
  // step of a stitch. After rows were appended it leaves only once the frame reaches above it:
  // kept, it would sit between the new rows and the old ones and hide the rows it covered. It is cut
  // once; a second cut would remove content rows.
  const bool reaches_above = st.origin - d.anchor > 0;
  if (st.header_on_top && h > 0 && (!st.committed || reaches_above)) {
    st.stitched.pixels.erase(st.stitched.pixels.begin(),
                             st.stitched.pixels.begin() + static_cast<std::ptrdiff_t>(h * st.stitched.cols * 4));
    st.stitched.rows -= h;
    st.origin += static_cast<i64>(h);
    st.header_cut = h;
    st.header_on_top = false;
  }
  const i64 reach = std::min<i64>(static_cast<i64>(frame.rows - f - h), -d.offset);
  const i64 n = std::clamp<i64>(st.origin - d.anchor - static_cast<i64>(h), 0, std::max<i64>(reach, 0));
  if (n == 0) {
    st.anchor = d.anchor;
    st.last_frame = std::exchange(frame, {});
    return unchanged();
  }
  const u64 extra = st.committed ? f : 0;
  if (st.stitched.rows + extra + static_cast<u64>(n) > st.limit) return {OutcomeKind::Limit};
  if (!st.committed) {
    const u64 own = own_footer(st, f);
    st.tail = copy_rows(st.stitched, st.stitched.rows - own, own);
    st.tail_rows = st.footer_rows = own;
    drop_last_rows(st.stitched, own);
    st.committed = true;
  }
  const u64 stride = frame.cols * 4;
  st.stitched.pixels.insert(st.stitched.pixels.begin(), frame.pixels.begin() + static_cast<std::ptrdiff_t>(h * stride),
                            frame.pixels.begin() + static_cast<std::ptrdiff_t>((h + static_cast<u64>(n)) * stride));
  st.stitched.rows += static_cast<u64>(n);
  st.header_on_top = false;
  st.origin -= n;
  st.anchor = d.anchor;
  st.last_frame = std::exchange(frame, {});
  return {OutcomeKind::Prepended, NoMatchReason::Mismatch, d.confidence, static_cast<u64>(n), -d.offset};
}

StitchOutcome append(StitchState& st, OrientedImage& frame, Decision d) {
  const u64 h = d.m.header, f = d.m.footer;
  const i64 rows = static_cast<i64>(frame.rows);
  const i64 g = static_cast<i64>(st.stitched.rows - (st.committed ? 0 : own_footer(st, f)));
  const i64 b0 = st.committed ? static_cast<i64>(st.footer_rows) : static_cast<i64>(f);
  i64 e = rows - d.offset - b0;
  // A footer that shrank by more than the scroll can put the first new row above the frame: the two
  // frames then do not join, and reading from there would leave the frame's buffer.
  if (e < 0) return no_match(NoMatchReason::Mismatch);
  const i64 end = rows - static_cast<i64>(f);
  const i64 avail = std::max<i64>(0, end - e);
  i64 a = d.anchor;
  const i64 inside = st.origin + g - (e + a);
  i64 s = 0;
  if (inside > 0) {
    s = std::min(inside, avail);
    if (s >= avail || detail::verify_seam(st, frame, e, s, g, d.w)) {
      e += s;
    } else {
      a = g + st.origin - e;
      s = 0;
    }
  }
  const i64 add = std::max<i64>(0, end - e);
  st.step_footer = f;
  st.step_footer_basis = static_cast<u64>(b0);
  st.step_seam = static_cast<u64>(s);
  st.step_added = static_cast<u64>(add);
  st.step_shift = d.offset;
  if (add == 0) {
    st.anchor = a;
    st.last_frame = std::exchange(frame, {});
    return unchanged();
  }
  if (static_cast<u64>(g) + f + static_cast<u64>(add) > st.limit) return {OutcomeKind::Limit};
  st.profile_len = 0;
  if (frame.cols >= 73 && end > static_cast<i64>(h) + d.offset + 8) detail::update_far_side_profile(st, frame, end, d.offset, h);
  if (!st.committed) {
    drop_last_rows(st.stitched, own_footer(st, f));
    st.committed = true;
  }
  detail::append_rows(st.stitched, frame, static_cast<u64>(e), static_cast<u64>(add));
  st.footer_rows = st.tail_rows = f;
  st.tail = copy_rows(frame, static_cast<u64>(end), f);
  st.anchor = a;
  st.last_frame = std::exchange(frame, {});
  return {OutcomeKind::Appended, NoMatchReason::Mismatch, d.confidence, static_cast<u64>(add), d.offset};
}

}  // namespace

namespace detail {

void append_rows(OrientedImage& dst, const OrientedImage& src, u64 first, u64 count) {
  const u64 stride = src.cols * 4;
  const u64 needed = (dst.rows + count) * stride;
  // Grows by a quarter rather than doubling: a 30000-row picture then never holds much more than
  // itself in reserve.
  if (needed > dst.pixels.capacity()) dst.pixels.reserve(std::max<u64>(needed, dst.pixels.size() + dst.pixels.size() / 4));
  const auto* from = src.pixels.data() + first * stride;
  dst.pixels.insert(dst.pixels.end(), from, from + count * stride);
  dst.rows += count;
}

void restart_from_frame(StitchState& st, OrientedImage frame) {
  st.stitched = frame;
  st.last_frame = std::exchange(frame, {});
  st.tail.clear();
  st.tail_rows = st.footer_rows = st.width_change_rows = 0;
  st.fail_streak = 0;
  st.static_threshold = 0;
  st.profile_frames = 0;
  st.column_hits.fill(0);
  st.profile_len = 0;
  st.profile.fill(0);
  st.anchor = st.origin = 0;
  st.header_cut = 0;
  st.header_on_top = true;
}

}  // namespace detail

StitchState make_stitch_state(OrientedImage first, bool horizontal, std::vector<RowRange> mask_rows, u64 cross_skip) {
  StitchState st;
  st.stitched = first;
  st.last_frame = std::move(first);
  st.horizontal = horizontal;
  st.mask_rows = std::move(mask_rows);
  st.cross_skip = cross_skip;
  return st;
}

StitchOutcome match_frame(StitchState& st, RgbaImage input) {
  OrientedImage frame = orient_frame(std::move(input), st.horizontal);
  return match_oriented(st, frame);
}

StitchOutcome match_oriented(StitchState& st, OrientedImage& frame) {
  st.best_score = st.second_score = kNoScore;
  st.flatness = 0;
  if (frame.rows != st.last_frame.rows || frame.cols != st.last_frame.cols)
    return detail::place_resized_frame(st, std::exchange(frame, {}));

  const u64 rows = frame.rows;
  const u64 w = compare_width(frame.cols, st.cross_skip);
  if (w < 16) return no_match(NoMatchReason::Unreliable);
  const LumaSamples last = sample_luma(st.last_frame, w);
  const LumaSamples next = sample_luma(frame, w);

  float same_sum = 0.0f;
  u64 same_count = 0;
  for (u64 r = 0; r < rows; r += 2) {
    if (row_masked(st.mask_rows, r)) continue;
    same_sum += row_difference(last, r, next, r);
    ++same_count;
  }
  if (same_count < 4) return no_match(NoMatchReason::Unreliable);
  if (same_sum / static_cast<float>(same_count) < 0.4f) return unchanged();

  const FrameMeasures m = measure_bands(st, last, next, rows);
  if (m.region < 16 || m.region <= m.min_overlap + 1) return no_match(NoMatchReason::Mismatch);
  st.flatness = measure_flatness(st, next, rows, m.header, m.footer);

  const OffsetSearch search = find_offset(st, last, next, rows, m);
  st.best_score = search.best_score;
  if (!search.found() || search.best_score > 10.0f) {
    if (!st.committed) {
      if (st.fail_streak != std::numeric_limits<std::uint32_t>::max()) ++st.fail_streak;
      if (st.fail_streak >= 2) detail::restart_from_frame(st, std::exchange(frame, {}));
    }
    return no_match(NoMatchReason::Mismatch);
  }
  st.fail_streak = 0;
  if (st.flatness < 0.6f) return no_match(NoMatchReason::Unreliable);

  const float best = search.best_score;
  const float second = second_best_score(search);
  st.second_score = second;
  if (second != kNoScore && second - best < 0.5f) return no_match(NoMatchReason::Unreliable);
  const float confidence = second == kNoScore ? 0.5f : std::clamp((second - best) / (second + 1.0f), 0.0f, 1.0f);

  const Decision d{search.best_offset, st.anchor + search.best_offset, confidence, m, w};
  return d.offset < 0 ? prepend(st, frame, d) : append(st, frame, d);
}

}  // namespace tovenix::longcap
