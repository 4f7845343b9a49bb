#pragma once
// Turns a range of decoded recording frames into a GIF file in two passes over the same frames: the
// first samples a few frames to learn one palette, the second maps and writes every chosen frame.
// Two passes over the decoder keep memory flat however long the range is.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/result.h"
#include "record/media_time.h"
#include "record/timed_frame.h"

namespace tovenix::record {

// Frames of a recording in time order, each at its time from the start of the recording.
class GifFrameSource {
 public:
  virtual ~GifFrameSource() = default;
  // The next frame, valid until the next read; null at the end of the stream. Its picture has its
  // size but may lack its pixels until load_pixels(): most frames are skipped or only counted, and a
  // decoder converts its picture only when it is needed.
  virtual Result<const TimedFrame*> read() = 0;
  // Makes the pixels of the frame read last, when they are not there yet.
  virtual Status load_pixels() { return {}; }
};
// Each pass opens a fresh source positioned at the start of the recording.
using OpenGifFrameSource = std::function<Result<std::unique_ptr<GifFrameSource>>()>;

struct GifWriteRequest {
  std::filesystem::path path;  // created or truncated
  MediaTime start;             // already clamped to the recording
  MediaTime end;
  double source_fps = 0.0;
};

struct GifWriteResult {
  std::int64_t frames = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

Result<GifWriteResult> write_gif(const OpenGifFrameSource& open_source, const GifWriteRequest& request);

}  // namespace tovenix::record
