#pragma once
// The WebM container of the export, on FFmpeg's Matroska muxer in its WebM form, writing through our
// own buffered file (8 KiB) with write, position and seek callbacks: a seekable segment in file mode,
// "Tovenix" as the writing application, one VP9 track and optionally one Opus track with its OpusHead,
// blocks stamped in nanoseconds with their keyframe flags, and the duration and index written at the
// end.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "record/media_time.h"

namespace tovenix::record {

class WebmMuxer {
 public:
  // Creates or truncates the file.
  static Result<std::unique_ptr<WebmMuxer>> open(const std::filesystem::path& path);
  ~WebmMuxer();
  WebmMuxer(const WebmMuxer&) = delete;
  WebmMuxer& operator=(const WebmMuxer&) = delete;

  Status add_video_track(std::uint32_t width, std::uint32_t height, MediaTime frame_duration);
  Status add_audio_track(const std::vector<std::uint8_t>& opus_head);

  // Blocks in time order per track. The picture's block lasts one frame; sound blocks carry no duration.
  Status write_video(std::span<const std::uint8_t> packet, MediaTime time, bool key);
  Status write_audio(std::span<const std::uint8_t> packet, MediaTime time);

  // Writes the duration, the index and the rest, flushes and closes the file.
  Status finish();

  struct State;

 private:
  explicit WebmMuxer(std::unique_ptr<State> state);
  Status start();
  Status write(int stream, std::span<const std::uint8_t> packet, MediaTime time, MediaTime duration, bool key);
  std::unique_ptr<State> state_;
};

}  // namespace tovenix::record
