#pragma once
// The stitcher: compares each new frame of a long capture with the last accepted one, adds the newly
// revealed rows to one growing picture, and reports the outcome and a progress record. Every call
// runs under the "long stitch" lock of its caller; nothing here fails, every unusable frame becomes an
// outcome.

#include "base/rgba_image.h"
#include "longcap/stitch_state.h"

namespace tovenix::longcap {

// A fresh state from a first frame (already in stitch orientation).
StitchState make_stitch_state(OrientedImage first, bool horizontal, std::vector<RowRange> mask_rows,
                              std::uint64_t cross_skip);

// Compares the frame with the last accepted one and updates the state.
StitchOutcome match_frame(StitchState& state, RgbaImage frame);
// The same for a frame already in stitch orientation; takes the frame over when the state keeps it
// (it is left empty then).
StitchOutcome match_oriented(StitchState& state, OrientedImage& frame);

// match_frame plus the state flags, the notices, the scrolled-past check (when `check_past`) and the
// progress record.
StitchStep stitch_step(StitchState& state, RgbaImage frame, bool check_past);

// The output picture: `stitched` then `tail`, the far-side band cut off, transposed back for a
// horizontal capture.
RgbaImage stitched_picture(const StitchState& state);
// The output picture's size without building it.
std::pair<std::uint32_t, std::uint32_t> stitched_size(const StitchState& state);
// Where the last frame lies in the output picture.
FrameView last_frame_view(const StitchState& state);
// A progress record of the state as it is: its size, view, `has` and the thumbnail, no notice.
LongProgress picture_progress(const StitchState& state);
// Columns cut off the far side of the output (0 to 24).
std::uint64_t far_band_cut(const StitchState& state);

// The notices the step sets.
inline constexpr const char* kLimitNotice = "Reached the 30000-pixel limit. Kept what is stitched so far.";
inline constexpr const char* kPastNotice = "Scrolled past the stitched part. Scroll back slowly to pick it up again.";
inline constexpr const char* kSlowerNotice = "Scroll slower so each frame can line up.";
inline constexpr const char* kSettleNotice = "Scroll slower so the first frame can settle.";

}  // namespace tovenix::longcap
