#pragma once
// Decodes a recorded MP4 (normally the recording's own temporary file) back into RGBA frames and 16-bit
// PCM packets, on FFmpeg's demuxer and decoders. The exports read the trimmed range through it. Times
// are integer ticks of the reader's own time base, 1/10,000,000 of a second (10,000 ticks to the
// millisecond, which is how the exports turn them into milliseconds). A reader is used on one thread; a
// video and an audio reader on the same file may be open at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "record/pcm_packet.h"

namespace tovenix::record {

struct DecodedFrame {
  std::vector<std::uint8_t> pixels;  // RGBA, width x height x 4, top row first, alpha 255
  std::int64_t time = 0;             // ticks from the start of the file
  std::int64_t duration = 0;         // ticks
  std::uint32_t width = 0, height = 0;
};

struct DecodedAudioPacket {
  std::vector<std::uint8_t> bytes;  // interleaved signed 16-bit little-endian
  std::int64_t time = 0;            // ticks from the start of the file
};

// End of the stream: no further frame or packet.
struct EndOfStream {};
// The file has no sound; not an error.
struct NoAudioTrack {};

// Asked with each decoded frame's time (in ticks) before its picture is converted; a frame that is
// not wanted comes back without pixels, which saves the conversion, and load_mp4_video_pixels can still
// convert it until the next read.
using FrameWanted = std::function<bool(std::int64_t time)>;

class Mp4VideoReader {
 public:
  ~Mp4VideoReader();
  Mp4VideoReader(const Mp4VideoReader&) = delete;
  Mp4VideoReader& operator=(const Mp4VideoReader&) = delete;

  double frame_rate() const { return frame_rate_; }
  double duration_ms() const { return duration_ms_; }  // 0 when the file does not say
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  struct Codec;

 private:
  friend Result<std::unique_ptr<Mp4VideoReader>> open_mp4_video_reader(const std::string& path);
  friend Result<std::variant<DecodedFrame, EndOfStream>> read_mp4_video_frame(Mp4VideoReader& reader,
                                                                              const FrameWanted& wanted);
  friend Status load_mp4_video_pixels(Mp4VideoReader& reader, DecodedFrame& frame);
  friend Status seek_mp4_video_reader(Mp4VideoReader& reader, double ms);
  Mp4VideoReader() = default;

  double frame_rate_ = 30;
  double duration_ms_ = 0;
  std::unique_ptr<Codec> codec_;
  std::uint32_t width_ = 0, height_ = 0;
  std::int32_t default_stride_ = 0;
  bool stride_declared_ = false;
  bool layout_logged_ = false;
};

class Mp4AudioReader {
 public:
  ~Mp4AudioReader();
  Mp4AudioReader(const Mp4AudioReader&) = delete;
  Mp4AudioReader& operator=(const Mp4AudioReader&) = delete;

  const AudioFormat& format() const { return format_; }

  struct Codec;

 private:
  friend Result<std::variant<std::unique_ptr<Mp4AudioReader>, NoAudioTrack>> open_mp4_audio_reader(
      const std::string& path);
  friend Result<std::variant<DecodedAudioPacket, EndOfStream>> read_mp4_audio_packet(Mp4AudioReader& reader);
  friend Status seek_mp4_audio_reader(Mp4AudioReader& reader, double ms);
  Mp4AudioReader() = default;

  std::unique_ptr<Codec> codec_;
  AudioFormat format_;
};

Result<std::unique_ptr<Mp4VideoReader>> open_mp4_video_reader(const std::string& path);
Result<std::variant<DecodedFrame, EndOfStream>> read_mp4_video_frame(Mp4VideoReader& reader,
                                                                      const FrameWanted& wanted = {});

// Moves the reader to the key frame at or before `ms` from the start of the file, so a range late in a
// long recording is reached without decoding everything before it. The next read gives that key frame.
Status seek_mp4_video_reader(Mp4VideoReader& reader, double ms);
// Moves the reader to shortly before `ms`; the packets that follow keep their own times.
Status seek_mp4_audio_reader(Mp4AudioReader& reader, double ms);

// The sound is always handed out as 48,000 Hz, 2 channels, 16 bits, whatever the file holds.
// Converts the picture of the frame just read without pixels (frame must be the last one read).
Status load_mp4_video_pixels(Mp4VideoReader& reader, DecodedFrame& frame);

Result<std::variant<std::unique_ptr<Mp4AudioReader>, NoAudioTrack>> open_mp4_audio_reader(const std::string& path);
Result<std::variant<DecodedAudioPacket, EndOfStream>> read_mp4_audio_packet(Mp4AudioReader& reader);

// The part of a decoded packet that lies inside [range_start_ms, range_end_ms), re-timed to the range
// start; none when nothing of it does.
std::optional<PcmPacket> cut_pcm_range(const std::vector<std::uint8_t>& bytes, double packet_start_ms,
                                       const AudioFormat& format, double range_start_ms, double range_end_ms);

// "The recording could not be copied: " and the error.
std::string wrap_copy_error(std::string_view error);

// The default sample duration for a frame rate, in ticks (30 fps and no rate both give 333,333).
std::int64_t default_frame_duration(double frame_rate);

}  // namespace tovenix::record
