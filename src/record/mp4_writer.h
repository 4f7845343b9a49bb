#pragma once
// Writes timed RGBA frames and timed PCM packets as an MP4 file (H.264 video, optional AAC audio) with
// a constant frame rate and a gap-free audio track: frames land on the slot their time gives (gaps are
// filled by repeating the previous frame, early frames move to the next free slot), audio holes become
// silence and overlaps are trimmed. Owned by one thread from open to finish or drop.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "record/audio_mixer.h"
#include "record/media_time.h"
#include "record/mp4_muxer.h"
#include "record/pcm_packet.h"
#include "record/timed_frame.h"

namespace tovenix::record {

struct Mp4WriterSetup {
  std::string path;
  std::optional<AudioFormat> audio;
  std::uint32_t width = 0, height = 0;  // every frame's size
  std::uint32_t fps = 30;
  // Written so that everything up to its last second plays even if it is never finished (a recording
  // cut short by a crash or a full disk); such a file is kept when writing fails.
  bool fragmented = false;
  bool index_first = false;  // the index before the media (a finished file to keep, not a live one)
};

struct WriterSummary {
  std::uint64_t frames = 0, duplicates = 0;
  MediaTime duration;
  std::uint64_t file_bytes = 0;
  MediaTime audio, silence;  // the sound written, and the silence put into its holes
  std::uint64_t audio_chunks = 0;
  std::uint32_t encoded_width = 0, encoded_height = 0, valid_width = 0, valid_height = 0;
  bool cut_short = false;  // the disk filled up: the file holds what was written before
};

// The stream's shape, fixed at open.
std::uint32_t even_size(std::uint32_t n);
std::uint32_t effective_fps(std::uint32_t fps);
std::uint64_t video_bitrate(std::uint32_t fps, std::uint32_t encoded_width, std::uint32_t encoded_height);

class Mp4Writer : public AudioTrackSink {
 public:
  ~Mp4Writer() override;

  Status write_mp4_video_frame(const TimedFrame& frame);
  // The same, for a picture shown at `time` rather than at its own time.
  Status write_mp4_video_frame(const TimedFrame& picture, MediaTime time);
  Status write_mp4_audio(const PcmPacket& packet) override;

  std::uint32_t encoded_width() const { return encoded_width_; }
  std::uint32_t encoded_height() const { return encoded_height_; }
  std::uint64_t duplicates() const { return duplicates_; }
  // Writing failed because the disk (or the user's quota or file size limit) is full.
  bool out_of_space() const;

 private:
  friend Result<std::unique_ptr<Mp4Writer>> open_mp4_writer(const Mp4WriterSetup& setup);
  friend Result<WriterSummary> finish_mp4_writer(std::unique_ptr<Mp4Writer> writer, MediaTime end);
  friend void drop_mp4_writer(std::unique_ptr<Mp4Writer> writer);
  friend WriterSummary keep_cut_short_mp4(std::unique_ptr<Mp4Writer> writer);

  Mp4Writer() = default;
  std::span<const std::uint8_t> encoder_pixels(const TimedFrame& frame);
  std::uint64_t frame_index(MediaTime time);
  Status fill_audio_silence(MediaTime target);
  Status write_audio_piece(const std::uint8_t* bytes, std::uint64_t frames, MediaTime start);
  std::uint32_t audio_block() const;
  TimeBase audio_base() const;
  MediaTime video_end() const;

  std::optional<AudioFormat> audio_;
  MediaTime audio_written_;  // where the sound written so far ends
  MediaTime silence_;
  std::uint64_t audio_chunks_ = 0;
  std::optional<MediaTime> time_origin_;
  std::optional<std::uint64_t> last_index_;
  std::filesystem::path path_;
  std::vector<std::uint8_t> padded_;  // a frame of odd size, padded to the encoded size
  std::unique_ptr<Mp4Muxer> muxer_;
  std::uint64_t frames_ = 0, duplicates_ = 0;
  bool fragmented_ = false;
  std::uint32_t valid_width_ = 0, valid_height_ = 0, encoded_width_ = 0, encoded_height_ = 0, fps_ = 1;
};

Result<std::unique_ptr<Mp4Writer>> open_mp4_writer(const Mp4WriterSetup& setup);
// Pads video and audio to `end`, completes the file and checks it; the writer is released in every
// case and the file is deleted on failure, except that a fragmented file whose disk filled up is kept
// and summed up as cut short.
Result<WriterSummary> finish_mp4_writer(std::unique_ptr<Mp4Writer> writer, MediaTime end);
// Releases a writer without completing its file (retake, cancel, failure).
void drop_mp4_writer(std::unique_ptr<Mp4Writer> writer);
// Releases a fragmented writer whose writing failed, keeping its file: what it holds is what reached
// the disk. The summary counts the frames handed over, an upper bound of what plays.
WriterSummary keep_cut_short_mp4(std::unique_ptr<Mp4Writer> writer);

}  // namespace tovenix::record
