// The output picture of a stitch, where the last frame lies in it, and the step that wraps a match
// with the state flags, notices and progress record.

#include <algorithm>
#include <cstring>

#include "longcap/stitch_steps.h"
#include "longcap/stitcher.h"
#include "longcap/thumbnail.h"

namespace tovenix::longcap {
namespace {

using u64 = std::uint64_t;

// Caps a too large value at UINT32_MAX, where a plain cast would wrap to a small number.
std::uint32_t to_u32(u64 v) { return static_cast<std::uint32_t>(std::min<u64>(v, UINT32_MAX)); }

// Row r of the output in stitch orientation: a stitched row, then the tail rows.
const std::uint8_t* oriented_row(const StitchState& st, u64 r) {
  if (r < st.stitched.rows) return st.stitched.row(r);
  return st.tail.data() + (r - st.stitched.rows) * st.stitched.cols * 4;
}

// Source pixel (x, y) lands at (y, x). In a picture 3 wide and 2 high, pixel (2, 1) goes to index
// 2 * 2 + 1 = 5 of the result.
RgbaImage transpose_image(const RgbaImage& in) {
  RgbaImage out;
  out.width = in.height;
  out.height = in.width;
  out.pixels.resize(in.pixels.size());
  for (std::uint32_t y = 0; y < in.height; ++y)
    for (std::uint32_t x = 0; x < in.width; ++x)
      std::memcpy(out.pixels.data() + (std::size_t{x} * out.width + y) * 4, in.pixels.data() + (std::size_t{y} * in.width + x) * 4, 4);
  return out;
}

// The size, view and `has` of the state as it is, without a picture.
LongProgress progress_without_picture(const StitchState& st) {
  LongProgress p;
  const auto [width, height] = stitched_size(st);
  p.width = width;
  p.height = height;
  p.view = last_frame_view(st);
  p.has = st.grown;
  return p;
}

}  // namespace

// A horizontal picture of 3000 x 600 gets a 480 x 96 thumbnail: it is shrunk as rows 600 long to
// 96 x 480, then transposed. This avoids building the full output picture. The far-side band stays
// out because `across` already excludes it and only that many pixels of a row are read.
LongProgress picture_progress(const StitchState& st) {
  LongProgress p = progress_without_picture(st);
  // An empty picture has nothing to shrink, so the record goes out without a thumbnail.
  if (p.width == 0 || p.height == 0) return p;
  // Shrunk straight from the state in stitch orientation (rows along the stitch), then turned.
  const std::uint32_t length = st.horizontal ? p.width : p.height, across = st.horizontal ? p.height : p.width;
  const auto [tw, th] = thumbnail_size(p.width, p.height);
  const std::uint32_t t_length = st.horizontal ? tw : th, t_across = st.horizontal ? th : tw;
  RgbaImage small = shrink_picture(across, length, t_across, t_length, [&st](std::uint32_t r) { return oriented_row(st, r); });
  p.thumbnail = st.horizontal ? transpose_image(small) : std::move(small);
  return p;
}

std::pair<std::uint32_t, std::uint32_t> stitched_size(const StitchState& st) {
  const u64 length = st.stitched.rows + st.tail_rows;
  // The band is cut here and not from the stored rows, which keep their full length.
  // stitched_picture and last_frame_view subtract the same amount, so size, pixels and view agree.
  const u64 across = st.stitched.cols - far_band_cut(st);
  return st.horizontal ? std::pair{to_u32(length), to_u32(across)} : std::pair{to_u32(across), to_u32(length)};
}

RgbaImage stitched_picture(const StitchState& st) {
  const u64 length = st.stitched.rows + st.tail_rows;
  const u64 across = st.stitched.cols - far_band_cut(st);
  RgbaImage out;
  const auto [width, height] = stitched_size(st);
  out.width = width;
  out.height = height;
  out.pixels.resize(length * across * 4);
  if (!st.horizontal) {
    // The stored row is longer than `across` when a band is cut; copying only its start drops the
    // band.
    for (u64 r = 0; r < length; ++r) std::memcpy(out.pixels.data() + r * across * 4, oriented_row(st, r), across * 4);
    return out;
  }
  auto* dst = reinterpret_cast<std::uint32_t*>(out.pixels.data());
  // Neighbouring pixels of a stored row land a whole output line apart. Working in 32 x 32 blocks
  // keeps the lines in use in the cache, which matters for a picture of thousands of rows.
  constexpr u64 kBlock = 32;
  for (u64 r0 = 0; r0 < length; r0 += kBlock) {
    for (u64 c0 = 0; c0 < across; c0 += kBlock) {
      for (u64 r = r0; r < std::min(length, r0 + kBlock); ++r) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(oriented_row(st, r));
        for (u64 c = c0; c < std::min(across, c0 + kBlock); ++c) std::memcpy(&dst[c * length + r], &src[c], 4);
      }
    }
  }
  return out;
}

// The clamps keep the view inside the picture. With anchor 900, origin 100, header_cut 50, a
// 600-row frame and 1200 rows in total, the top is 850 and the length is cut to 350.
FrameView last_frame_view(const StitchState& st) {
  const std::int64_t total = static_cast<std::int64_t>(st.stitched.rows + st.tail_rows);
  const std::int64_t top = std::clamp<std::int64_t>(st.anchor - st.origin + static_cast<std::int64_t>(st.header_cut), 0, total);
  const std::int64_t length = std::clamp<std::int64_t>(static_cast<std::int64_t>(st.last_frame.rows), 0, total - top);
  const u64 across = st.stitched.cols - far_band_cut(st);
  if (st.horizontal) return {to_u32(static_cast<u64>(top)), 0, to_u32(static_cast<u64>(length)), to_u32(across)};
  return {0, to_u32(static_cast<u64>(top)), to_u32(across), to_u32(static_cast<u64>(length))};
}

StitchStep stitch_step(StitchState& st, RgbaImage input, bool check_past) {
  StitchStep step;
  OrientedImage frame = orient_frame(std::move(input), st.horizontal);
  // Matching may take the frame over and leave it empty, so later code must test `frame` before
  // reading it.
  step.outcome = match_oriented(st, frame);
  switch (step.outcome.kind) {
    case OutcomeKind::Appended:
    case OutcomeKind::Prepended:
      st.grown = true;
      st.past = false;
      step.progress = picture_progress(st);
      break;
    case OutcomeKind::Unchanged:
      st.past = false;
      // The picture did not change, so the cost of a new thumbnail is saved; size and view are
      // still sent.
      step.progress = progress_without_picture(st);
      break;
    case OutcomeKind::Limit:
      st.stopped = true;
      step.progress = picture_progress(st);
      step.progress.notice = kLimitNotice;
      break;
    case OutcomeKind::NoMatch:
      // Without a check the `past` flag keeps its value, so the past notice repeats until a frame
      // matches or a later check clears it.
      if (check_past && st.grown) {
        // A frame the state took over (a restart or a size change) is its last frame now.
        detail::PastCheck check = detail::scrolled_past(st, frame.pixels.empty() ? st.last_frame : frame);
        st.past = check.past;
        step.past_report = check.report;
      }
      step.progress = picture_progress(st);
      // The order matters: past outranks the slower notice, and the settle notice is left for a
      // stitch that has not grown yet.
      step.progress.notice = st.past ? kPastNotice : st.grown ? kSlowerNotice : kSettleNotice;
      break;
  }
  step.progress.has = st.grown;
  return step;
}

}  // namespace tovenix::longcap
