#pragma once
// Turns a range of decoded recording frames into a GIF file in two passes over the same frames: the
// first samples a few frames to learn one palette, the second maps and writes every chosen frame.
// Two passes over the decoder keep memory flat however long the range is.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "base/result.h"

namespace tovenix::record {

struct GifSourceFrame {
  double time_ms = 0.0;  // presentation time from the start of the recording
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // valid until the next read
  // When set, the pixels are made only when the encoder needs them (a decoder converts its picture
  // then) and `rgba` is not read: most frames are skipped or only counted.
  std::function<Result<std::span<const std::uint8_t>>()> load;
};

// Frames of a recording in time order; an empty optional is the end of the stream.
class GifFrameSource {
 public:
  virtual ~GifFrameSource() = default;
  virtual Result<std::optional<GifSourceFrame>> read() = 0;
};
// Each pass opens a fresh source positioned at the start of the recording.
using OpenGifFrameSource = std::function<Result<std::unique_ptr<GifFrameSource>>()>;

struct GifWriteRequest {
  std::filesystem::path path;  // created or truncated
  double start_s = 0.0;        // already clamped to the recording
  double end_s = 0.0;
  double source_fps = 0.0;
};

struct GifWriteResult {
  std::int64_t frames = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

Result<GifWriteResult> write_gif(const OpenGifFrameSource& open_source, const GifWriteRequest& request);

}  // namespace tovenix::record
