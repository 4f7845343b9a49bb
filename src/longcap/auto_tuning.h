#pragma once
// How automatic scrolling adapts its step to how well the frames line up, and when it gives up: the
// step shrinks after weak or failed matches and grows after a run of strong ones; three frames in a
// row that did not move mean the end of the content, four failed matches in a row mean the page moves
// faster than the frames can follow.

#include <cstdint>
#include <optional>
#include <string>

#include "base/rgba_image.h"
#include "longcap/stitch_state.h"

namespace tovenix::longcap {

inline constexpr double kStartFraction = 0.34;
inline constexpr const char* kEndNotice = "Reached the end. Kept what is stitched so far.";
inline constexpr const char* kFrameNotice = "Scroll slower so each frame can line up. Kept what is stitched so far.";

struct AutoTuning {
  double fraction = kStartFraction;  // share of the visible page scrolled per cycle
  std::uint32_t still = 0;           // unchanged results since the last placed frame
  std::uint32_t misses = 0;          // failed matches since the last placed frame
  std::uint32_t streak = 0;          // placed frames in a row matched with confidence 0.6 or more
};

// What a stitch outcome means for the run.
struct AutoVerdict {
  bool stop = false;
  std::optional<std::string> notice;  // the stop's message for the page (none for the size limit)
};

AutoVerdict adapt_tuning(AutoTuning& tuning, const StitchOutcome& outcome);

// Whether a new frame shows something else than the previous one: another size, or a mean absolute
// difference of at least 2.6 over the colour bytes of every fourth pixel.
bool frames_differ(const RgbaImage& previous, const RgbaImage& next);

}  // namespace tovenix::longcap
