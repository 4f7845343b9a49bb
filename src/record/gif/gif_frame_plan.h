#pragma once
// Which recorded frames go into a GIF, how long each shows, and how big the GIF is. GIF delays are
// whole centiseconds, so the GIF runs at 10, 5 or 2 frames a second whatever the recording's rate.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/result.h"
#include "record/media_time.h"

namespace tovenix::record {

// GIF frames per second for a source frame rate: 10, 5 or 2.
int gif_frame_rate(double source_fps);
// Centiseconds each GIF frame shows at that rate (10, 20 or 50).
int gif_frame_delay_cs(int gif_fps);

struct GifSize {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool operator==(const GifSize&) const = default;
};
// The frame size fitted into 1280 x 1280, keeping the shape; fails with the user's text when a side is
// 0 or does not fit GIF's 16-bit fields.
Result<GifSize> fit_gif_size(std::int64_t width, std::int64_t height);

// Expected GIF frame count for a range, and from it the stride between palette-sample frames (about
// eight sampled frames per export).
std::int64_t gif_expected_frames(MediaTime start, MediaTime end, int gif_fps);
std::int64_t gif_sampling_stride(std::int64_t expected_frames);
// Every p-th pixel of a sampled frame feeds the palette: about 60,000 pixels per frame.
std::int64_t gif_pixel_step(std::int64_t width, std::int64_t height);

// Picks at most one frame per GIF interval from frames read in time order: the first frame at or after
// each due time; a missed due time is skipped rather than filled with a repeat. One selector per pass.
class GifFrameSelector {
 public:
  enum class Verdict { skip, take, stop };
  GifFrameSelector(MediaTime start, MediaTime end, int gif_fps)
      : start_(start), end_(end), slots_(frame_base(static_cast<std::uint32_t>(std::max(gif_fps, 1)))) {}
  // `time` is the frame's presentation time from the start of the recording.
  Verdict consider(MediaTime time);

 private:
  MediaTime start_;
  MediaTime end_;
  TimeBase slots_;           // one GIF frame each, from the range start
  std::int64_t due_slot_ = 0;  // the next slot to fill
};

}  // namespace tovenix::record
