#include "record/gif/gif_frame_plan.h"

#include <algorithm>
#include <cmath>

namespace tovenix::record {

namespace {
constexpr std::int64_t kMaxGifSide = 1280;
constexpr std::int64_t kMaxGifField = 65535;
constexpr std::int64_t kPaletteFramesWanted = 8;
constexpr std::int64_t kPalettePixelsPerFrame = 60000;
}  // namespace

int gif_frame_rate(double source_fps) {
  if (!std::isfinite(source_fps) || source_fps >= 10.0 || source_fps < 1.0) return 10;
  if (source_fps >= 5.0) return 5;
  return 2;
}

int gif_frame_delay_cs(int gif_fps) { return 100 / gif_fps; }

Result<GifSize> fit_gif_size(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1 || width > kMaxGifField || height > kMaxGifField)
    return fail("This selection is too big for a GIF.");
  std::int64_t longest = std::max(width, height);
  if (longest > kMaxGifSide) {
    double k = static_cast<double>(kMaxGifSide) / static_cast<double>(longest);
    width = std::max<std::int64_t>(std::llround(width * k), 1);
    height = std::max<std::int64_t>(std::llround(height * k), 1);
  }
  return GifSize{static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
}

std::int64_t gif_expected_frames(MediaTime start, MediaTime end, int gif_fps) {
  return to_ticks(std::max(end - start, MediaTime{}), frame_base(static_cast<std::uint32_t>(std::max(gif_fps, 1))));
}

std::int64_t gif_sampling_stride(std::int64_t expected_frames) {
  return std::max<std::int64_t>(expected_frames / kPaletteFramesWanted, 1);
}

std::int64_t gif_pixel_step(std::int64_t width, std::int64_t height) {
  return std::max<std::int64_t>(width * height / kPalettePixelsPerFrame, 1);
}

GifFrameSelector::Verdict GifFrameSelector::consider(MediaTime time) {
  // Half a millisecond either side of the range still counts as inside it.
  const MediaTime edge = MediaTime::from_us(500);
  if (time + edge < start_) return Verdict::skip;
  if (time > end_ + edge) return Verdict::stop;
  // The millisecond of slack keeps a frame that lands a hair before its due time from being dropped.
  const MediaTime offset = time - start_ + MediaTime::from_ms(1);
  if (from_ticks(due_slot_, slots_) > offset) return Verdict::skip;
  // The slot after the one this frame stands in is due next.
  due_slot_ = to_ticks_floor(offset, slots_) + 1;
  return Verdict::take;
}

}  // namespace tovenix::record
