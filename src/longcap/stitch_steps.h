#pragma once
// The stitcher's inner steps, shared by its source files (not for other subsystems).

#include <cstdint>
#include <optional>

#include "longcap/luma_samples.h"
#include "longcap/stitch_state.h"

namespace tovenix::longcap::detail {

// Algorithm of a frame of another size: locate it, change the row length, place it. Always no match
// (size changed) unless the placement would pass the row limit.
StitchOutcome place_resized_frame(StitchState& state, OrientedImage frame);

// Whether rows e .. e + s - 1 of the frame continue the stitched rows that end at g.
bool verify_seam(const StitchState& state, const OrientedImage& frame, std::int64_t e, std::int64_t s, std::int64_t g,
                 std::uint64_t w);

// The mean difference of a backward jump against the stitched rows, or none when fewer than 4
// distinctive rows could be compared (the jump is then accepted).
std::optional<float> verify_backward_jump(const StitchState& state, const OrientedImage& frame, std::int64_t a,
                                          std::uint64_t h, std::uint64_t f, std::uint64_t w);

// Far-side column statistics of an append.
void update_far_side_profile(StitchState& state, const OrientedImage& frame, std::int64_t end, std::int64_t offset,
                             std::uint64_t h);

// The scrolled-past check: whether the frame shows content outside the picture. The report is
// present when the check got as far as its probe windows.
struct PastCheck {
  bool past = false;
  std::optional<PastReport> report;
};
PastCheck scrolled_past(StitchState& state, const OrientedImage& frame);

// Replaces the stitch by a fresh one starting from `frame`.
void restart_from_frame(StitchState& state, OrientedImage frame);

// Rows appended to an oriented image (copied from `src` rows first .. first + count - 1).
void append_rows(OrientedImage& dst, const OrientedImage& src, std::uint64_t first, std::uint64_t count);

}  // namespace tovenix::longcap::detail
