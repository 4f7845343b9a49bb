#pragma once
// The H.264 + AAC encoders and the MP4 container, on FFmpeg's libraries. It takes frames already at the
// encoded size, each at its index on a constant frame grid, and gap-free PCM in order; the timing
// rules (frame slots, duplicates, silence, overlaps) belong to Mp4Writer above it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "record/pcm_packet.h"

namespace tovenix::record {

// AAC-LC at 16,000 bytes per second.
inline constexpr std::int64_t kAacBitrate = 128'000;

struct MuxerSetup {
  std::string path;
  std::uint32_t width = 0, height = 0;  // even
  std::uint32_t fps = 1;
  std::uint64_t bitrate = 0;            // video, bits per second
  std::optional<AudioFormat> audio;     // 16-bit interleaved
  bool fragmented = false;              // playable up to its last second even if never finished
  bool index_first = false;             // the index moved before the media at the end
};

class Mp4Muxer {
 public:
  static Result<std::unique_ptr<Mp4Muxer>> open(const MuxerSetup& setup);
  ~Mp4Muxer();
  Mp4Muxer(const Mp4Muxer&) = delete;
  Mp4Muxer& operator=(const Mp4Muxer&) = delete;

  // RGBA rows, top first, width x height x 4 bytes; shown from frame `index` on.
  Status write_video(std::span<const std::uint8_t> rgba, std::uint64_t index);
  // The picture last given to write_video again, shown from frame `index` on (a repeated frame needs
  // no second colour conversion).
  Status repeat_video(std::uint64_t index);
  // Whole 16-bit frames that follow the previous ones without a gap.
  Status write_audio(std::span<const std::uint8_t> pcm);
  // Drains the encoders' delayed output and writes the index; the file is complete on success.
  Status finalize();
  // A write failed because the disk, the quota or the file size limit is full.
  bool out_of_space() const;

  struct State;

 private:
  explicit Mp4Muxer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tovenix::record
