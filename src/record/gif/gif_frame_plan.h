#pragma once
// Which recorded frames go into a GIF, how long each shows, and how big the GIF is. GIF delays are
// whole centiseconds, so the GIF runs at 10, 5 or 2 frames a second whatever the recording's rate.

#include <cstdint>
#include <utility>

#include "base/result.h"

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
std::int64_t gif_expected_frames(double start_s, double end_s, int gif_fps);
std::int64_t gif_sampling_stride(std::int64_t expected_frames);
// Every p-th pixel of a sampled frame feeds the palette: about 60,000 pixels per frame.
std::int64_t gif_pixel_step(std::int64_t width, std::int64_t height);

// Picks at most one frame per GIF interval from frames read in time order: the first frame at or after
// each due time; a missed due time is skipped rather than filled with a repeat. One selector per pass.
class GifFrameSelector {
 public:
  enum class Verdict { skip, take, stop };
  GifFrameSelector(double start_s, double end_s, int gif_fps)
      : start_ms_(start_s * 1000.0), end_ms_(end_s * 1000.0), interval_s_(1.0 / gif_fps) {}
  // `time_ms` is the frame's presentation time from the start of the recording.
  Verdict consider(double time_ms);

 private:
  double start_ms_;
  double end_ms_;
  double interval_s_;
  double due_s_ = 0.0;
};

}  // namespace tovenix::record
