#pragma once
// Decodes a recorded MP4 (normally the recording's own temporary file) back into RGBA frames and 16-bit
// PCM packets, on FFmpeg's demuxer and decoders. The exports read the trimmed range through it. Times
// are media time from the start of the file. A reader is used on one thread; a video and an audio
// reader on the same file may be open at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "record/media_time.h"
#include "record/pcm_packet.h"
#include "record/timed_frame.h"

namespace tovenix::record {

// A decoded picture (alpha 255) at its time, and how long it shows. A frame that was not wanted has
// its picture's size but no pixels.
struct DecodedFrame {
  TimedFrame frame;
  MediaTime duration;
};

struct DecodedAudioPacket {
  std::vector<std::uint8_t> bytes;  // interleaved signed 16-bit little-endian
  MediaTime time;
};

// End of the stream: no further frame or packet.
struct EndOfStream {};
// The file has no sound; not an error.
struct NoAudioTrack {};

// Asked with each decoded frame's time before its picture is converted; a frame that is not wanted
// comes back without pixels, which saves the conversion, and load_mp4_video_pixels can still convert it
// until the next read.
using FrameWanted = std::function<bool(MediaTime time)>;

// Where the video decoder does its work: on threads of its own, as many as the processors the process
// may use, or on the reading thread alone, for a reader that runs beside other busy threads and should
// take no more of the processors than that one thread gets.
enum class DecodeThreads { kProcessors, kReadingThread };

// Takes one band of a converted picture (see convert_mp4_video_bands): its first row, its row count, its
// RGBA rows and their distance in bytes.
using RgbaBand = std::function<Status(std::uint32_t first_row, std::uint32_t rows, const std::uint8_t* rgba,
                                      std::size_t stride)>;

class Mp4VideoReader {
 public:
  ~Mp4VideoReader();
  Mp4VideoReader(const Mp4VideoReader&) = delete;
  Mp4VideoReader& operator=(const Mp4VideoReader&) = delete;

  double frame_rate() const { return frame_rate_; }
  MediaTime duration() const { return duration_; }  // zero when the file does not say
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  struct Codec;

 private:
  friend Result<std::unique_ptr<Mp4VideoReader>> open_mp4_video_reader(const std::string& path,
                                                                        DecodeThreads threads);
  friend Result<std::variant<DecodedFrame, EndOfStream>> read_mp4_video_frame(Mp4VideoReader& reader,
                                                                              const FrameWanted& wanted);
  friend Status load_mp4_video_pixels(Mp4VideoReader& reader, DecodedFrame& frame);
  friend Status seek_mp4_video_reader(Mp4VideoReader& reader, MediaTime at);
  friend Status convert_mp4_video_bands(Mp4VideoReader& reader, const DecodedFrame& frame, std::uint32_t band_rows,
                                        const RgbaBand& band);
  Mp4VideoReader() = default;
  // The picture layout goes to the operations log with the first converted picture.
  void log_layout_once(std::uint32_t width, std::uint32_t height);

  double frame_rate_ = 30;
  MediaTime duration_;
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
  friend Status seek_mp4_audio_reader(Mp4AudioReader& reader, MediaTime at);
  Mp4AudioReader() = default;

  std::unique_ptr<Codec> codec_;
  AudioFormat format_;
};

Result<std::unique_ptr<Mp4VideoReader>> open_mp4_video_reader(
    const std::string& path, DecodeThreads threads = DecodeThreads::kProcessors);
Result<std::variant<DecodedFrame, EndOfStream>> read_mp4_video_frame(Mp4VideoReader& reader,
                                                                      const FrameWanted& wanted = {});

// Moves the reader to the key frame at or before `at`, so a range late in a long recording is reached
// without decoding everything before it. The next read gives that key frame.
Status seek_mp4_video_reader(Mp4VideoReader& reader, MediaTime at);
// Moves the reader to shortly before `at`; the packets that follow keep their own times.
Status seek_mp4_audio_reader(Mp4AudioReader& reader, MediaTime at);

// The sound is always handed out as 48,000 Hz, 2 channels, 16 bits, whatever the file holds.
// Converts the picture of the frame just read without pixels (frame must be the last one read).
Status load_mp4_video_pixels(Mp4VideoReader& reader, DecodedFrame& frame);
// The picture of the frame just read without pixels (frame must be the last one read), converted a band
// of `band_rows` rows at a time (even; the last band may be shorter) and handed to `band` top to bottom
// (rows at least width x 4 bytes apart).
// The rows are the bytes load_mp4_video_pixels gives, but the whole RGBA picture is never held, so a
// caller that turns each band into something else at once keeps its work inside the processor's cache.
// The first error `band` returns stops the conversion and is returned.
Status convert_mp4_video_bands(Mp4VideoReader& reader, const DecodedFrame& frame, std::uint32_t band_rows,
                               const RgbaBand& band);

Result<std::variant<std::unique_ptr<Mp4AudioReader>, NoAudioTrack>> open_mp4_audio_reader(const std::string& path);
Result<std::variant<DecodedAudioPacket, EndOfStream>> read_mp4_audio_packet(Mp4AudioReader& reader);

// The part of a decoded packet that lies inside [range_start, range_end), re-timed to the range start;
// none when nothing of it does. A boundary between two samples takes the later one.
std::optional<PcmPacket> cut_pcm_range(const std::vector<std::uint8_t>& bytes, MediaTime packet_start,
                                       const AudioFormat& format, MediaTime range_start, MediaTime range_end);

// "The recording could not be copied: " and the error.
std::string wrap_copy_error(std::string_view error);

// The default sample duration for a frame rate (no rate counts as 1 fps).
MediaTime default_frame_duration(double frame_rate);

}  // namespace tovenix::record
