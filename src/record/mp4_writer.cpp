/*
 * Turns frames and sound packets stamped with times into muxer calls that leave no empty slot in
 * either track. open_mp4_writer fixes the stream's shape. After that, video advances by whole
 * slots through last_index_, and audio advances by a time position, audio_written_. Frame times
 * count from the first frame's time, while packet times and the closing end time count from zero,
 * so callers must line the two up. finish_mp4_writer pads both tracks before finalizing. If the
 * end cannot be written, it deletes the file or, for a fragmented one on a full disk, passes it to
 * keep_cut_short_mp4, which trims it to whole fragments.
 */
#include "record/mp4_writer.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/numeric.h"
#include "core/ops_log.h"
#include "record/mp4_packets.h"

namespace tovenix::record {
namespace {

// Audio within half a millisecond of the write position counts as touching it.
constexpr MediaTime kAudioSlack = MediaTime::from_us(500);

// The result goes into log events through raw(), so it has to be a JSON array already, such as
// [1920,1080].
std::string size_pair(std::uint32_t w, std::uint32_t h) {
  return "[" + std::to_string(w) + "," + std::to_string(h) + "]";
}

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Callers are already reporting a failure of their own, so an error from the removal is dropped
// rather than hiding theirs.
void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Where the last whole fragment of a fragmented file ends: after its last box that reached the disk
// whole, less a fragment header whose media did not. A write that failed part-way leaves a box whose
// size runs past the file's end, which players read as damage.
std::uint64_t whole_fragments_end(const std::filesystem::path& path, std::uint64_t length) {
  // Walks the top-level boxes by their size fields without parsing their contents. Suppose whole
  // boxes end at 1000, a moof fills 1000 to 1200, and the box after it claims 5000 bytes in a file
  // of 3000. The walk stops with end at 1200, and since the last whole box was a moof, the answer
  // is 1000.
  std::ifstream in(path, std::ios::binary);
  std::uint64_t end = 0, before_header = 0;
  bool ends_with_header = false;
  for (std::uint64_t at = 0; in && at + 8 <= length;) {
    unsigned char head[16] = {};
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(head), sizeof head);
    std::uint64_t size = (std::uint64_t{head[0]} << 24) | (std::uint64_t{head[1]} << 16) |
                         (std::uint64_t{head[2]} << 8) | head[3];
    if (size == 1) {  // a 64-bit size follows the type
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
    }
    // A size under 8 cannot cover its own header and would stall or derail the walk. Comparing
    // with length - at, which is never negative here, avoids the overflow that at + size could
    // have with a huge 64-bit size.
    if (size < 8 || size > length - at) break;
    const bool header = std::memcmp(head + 4, "moof", 4) == 0;
    if (header) before_header = at;
    ends_with_header = header;
    at += size;
    end = at;
  }
  return ends_with_header ? before_header : end;
}

}  // namespace

// Adding one and clearing the lowest bit rounds odd sizes up and leaves even ones alone: 1079
// becomes 1080, and 1080 stays.
std::uint32_t even_size(std::uint32_t n) {
  return static_cast<std::uint32_t>((std::uint64_t{n} + 1) & ~std::uint64_t{1}) ;
}

// A rate of 0 becomes 1, so the frame time base built from it never has a zero rate.
std::uint32_t effective_fps(std::uint32_t fps) { return std::clamp<std::uint32_t>(fps, 1, 240); }

// The product is formed in 64 bits, and multiplying by 3 before dividing by 20 keeps the
// precision. At 30 fps, 1920x1080 gives 62,208,000 pixels a second and so 9,331,200 bits a second.
std::uint64_t video_bitrate(std::uint32_t fps, std::uint32_t encoded_width, std::uint32_t encoded_height) {
  // 0.15 bit per pixel per frame.
  const std::uint64_t bits = std::uint64_t{fps} * encoded_width * encoded_height * 3 / 20;
  // Small pictures are raised to the floor and large ones held at the ceiling: 320x240 at 30 fps
  // works out at 345,600 and gets 1,000,000, while 3840x2160 at 60 fps works out at 74,649,600 and
  // gets 40,000,000.
  return std::clamp<std::uint64_t>(bits, 1'000'000, 40'000'000);
}

Mp4Writer::~Mp4Writer() = default;

// The setup is checked before the muxer is opened, so a rejected format or size leaves the path
// untouched. The muxer is given the even, encoded size; the valid size is kept only to check
// incoming frames and for reporting.
Result<std::unique_ptr<Mp4Writer>> open_mp4_writer(const Mp4WriterSetup& setup) {
  if (setup.audio && (setup.audio->sample_rate == 0 || setup.audio->channels == 0 || setup.audio->bits_per_sample != 16))
    return fail("The audio format is not supported by this writer.");
  if (setup.width < 2 || setup.height < 2) return fail("The video frame is too small.");

  std::unique_ptr<Mp4Writer> w(new Mp4Writer());
  w->audio_ = setup.audio;
  w->fps_ = effective_fps(setup.fps);
  w->valid_width_ = setup.width;
  w->valid_height_ = setup.height;
  w->encoded_width_ = even_size(setup.width);
  w->encoded_height_ = even_size(setup.height);
  w->path_ = setup.path;
  w->fragmented_ = setup.fragmented;
  auto muxer = Mp4Muxer::open({setup.path, w->encoded_width_, w->encoded_height_, w->fps_,
                               video_bitrate(w->fps_, w->encoded_width_, w->encoded_height_), setup.audio,
                               setup.fragmented, setup.index_first});
  // A muxer that failed to open may have left a partial file, so the path is cleared before the
  // error is passed on.
  if (!muxer) {
    remove_quietly(w->path_);
    return fail(muxer.error());
  }
  w->muxer_ = std::move(*muxer);
  core::write_ops_event("record-writer", core::OpsFields()
                                             .raw("path", nlohmann::json(setup.path).dump())
                                             .raw("valid", size_pair(w->valid_width_, w->valid_height_))
                                             .raw("encoded", size_pair(w->encoded_width_, w->encoded_height_))
                                             .number("fps", w->fps_)
                                             .text("encoder", "software-h264"));
  return w;
}

// The frame at the encoded size. A frame of even size is that already and goes to the encoder as it
// is; one of odd size is copied with its right column and bottom row repeated into the padding.
std::span<const std::uint8_t> Mp4Writer::encoder_pixels(const TimedFrame& timed) {
  // The returned span points into the caller's frame or into padded_, so it must be used before
  // the frame goes away or the next odd-sized frame overwrites the buffer. Size and pixel count
  // must have been checked already, as write_mp4_video_frame does.
  const RgbaImage& frame = timed.picture;
  const std::size_t row_bytes = std::size_t{frame.width} * 4;
  if (frame.width == encoded_width_ && frame.height == encoded_height_)
    return {frame.pixels.data(), row_bytes * frame.height};
  const std::size_t encoded_row = std::size_t{encoded_width_} * 4;
  padded_.resize(encoded_row * encoded_height_);
  // For a 5x3 frame encoded as 6x4, a row has 20 bytes and an encoded row 24. Bytes 16 to 19 are
  // copied again to 20 to 23, and y = 3 reads row 2 once more.
  for (std::uint32_t y = 0; y < encoded_height_; ++y) {
    const std::uint8_t* row = frame.pixels.data() + std::size_t{std::min(y, frame.height - 1)} * row_bytes;
    std::uint8_t* dst = padded_.data() + std::size_t{y} * encoded_row;
    std::memcpy(dst, row, row_bytes);
    for (std::size_t x = row_bytes; x < encoded_row; x += 4) std::memcpy(dst + x, row + row_bytes - 4, 4);
  }
  return padded_;
}

// The first call sets the origin for the whole file, so that frame gets slot 0. At 30 fps with an
// origin of 2 s, a frame at 3 s gets slot 30; a time before the origin is held at 0 instead of
// wrapping to a huge unsigned value.
std::uint64_t Mp4Writer::frame_index(MediaTime time) {
  if (!time_origin_) time_origin_ = time;
  const std::int64_t slot = to_ticks(time - *time_origin_, frame_base(fps_));
  return static_cast<std::uint64_t>(std::max<std::int64_t>(slot, 0));
}

// A slot lasts until the next one starts, hence the plus one: with slot 89 as the last at 30 fps,
// the video ends at 3 s. Before the first frame it is zero.
MediaTime Mp4Writer::video_end() const {
  return last_index_ ? from_ticks(num::saturate_int<std::int64_t>(*last_index_ + 1), frame_base(fps_)) : MediaTime{};
}

Status Mp4Writer::write_mp4_video_frame(const TimedFrame& frame) { return write_mp4_video_frame(frame, frame.time); }

Status Mp4Writer::write_mp4_video_frame(const TimedFrame& timed, MediaTime time) {
  const RgbaImage& frame = timed.picture;
  // This has to come first, because the pixel count check below divides by the width.
  if (frame.width == 0 || frame.height == 0) return fail("The video frame has an invalid size.");
  if (frame.width != valid_width_ || frame.height != valid_height_)
    return fail("The video frame changed size: " + std::to_string(valid_width_) + "x" + std::to_string(valid_height_) +
                " \u2192 " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ".");
  // Dividing avoids an overflowing width x height x 4. A 4x2 frame with 28 bytes yields one whole
  // row and is refused; surplus bytes are accepted and not read.
  if (frame.pixels.size() / 4 / frame.width < frame.height)
    return fail("The video frame is shorter than its declared size.");
  if (!muxer_) return fail("The MP4 writer is not open.");

  std::uint64_t index = frame_index(time);
  if (!last_index_) {
    index = 0;
  } else {
    // Never two frames in one slot and never a dropped frame: an early frame takes the next slot, a late
    // one leaves a gap that the previous frame fills.
    const std::uint64_t next = *last_index_ + 1;
    // With slot 10 written last, a frame whose time gives slot 14 has 11, 12 and 13 filled by
    // repeats first, while one whose time gives slot 10 or less moves to 11.
    index = std::max(index, next);
    for (std::uint64_t gap = next; gap < index; ++gap) {
      if (auto written = muxer_->repeat_video(gap); !written) return written;
      ++duplicates_;
    }
  }
  last_index_ = index;
  if (auto written = muxer_->write_video(encoder_pixels(timed), index); !written) return written;
  ++frames_;
  return {};
}

// Bytes of one sample across all channels, 4 for 16-bit stereo. Zero means there is no audio
// track, which the audio methods test for before dividing by it.
std::uint32_t Mp4Writer::audio_block() const {
  return audio_ ? std::uint32_t{audio_->channels} * audio_->bits_per_sample / 8 : 0;
}

TimeBase Mp4Writer::audio_base() const { return sample_base(audio_ ? audio_->sample_rate : 1); }

// The position is set from start rather than added to, so a tiny gap or overlap accepted within
// kAudioSlack does not build up over many packets. It moves only after the muxer has taken the
// bytes, which must hold at least `frames` whole samples.
Status Mp4Writer::write_audio_piece(const std::uint8_t* bytes, std::uint64_t frames, MediaTime start) {
  const std::size_t size = static_cast<std::size_t>(frames) * audio_block();
  if (auto written = muxer_->write_audio({bytes, size}); !written) return written;
  audio_written_ = start + from_ticks(static_cast<std::int64_t>(frames), audio_base());
  ++audio_chunks_;
  return {};
}

// Counts its output in silence_, not in audio_chunks_. At 48,000 Hz a hole of 2.5 s is 120,000
// samples, written as 48,000, 48,000 and 24,000 from the same zeroed buffer.
Status Mp4Writer::fill_audio_silence(MediaTime target) {
  const std::uint32_t block = audio_block();
  if (block == 0 || target <= audio_written_ + kAudioSlack) return {};
  const std::uint32_t rate = std::max<std::uint32_t>(audio_->sample_rate, 1);
  auto remaining =
      static_cast<std::uint64_t>(std::max<std::int64_t>(to_ticks(target - audio_written_, audio_base()), 0));
  // At most one second per piece, so a long gap never needs one long buffer.
  const std::vector<std::uint8_t> zeros(std::size_t{rate} * block, 0);
  while (remaining > 0) {
    const std::uint64_t frames = std::min<std::uint64_t>(rate, remaining);
    const MediaTime duration = from_ticks(static_cast<std::int64_t>(frames), audio_base());
    if (auto written = muxer_->write_audio({zeros.data(), static_cast<std::size_t>(frames) * block}); !written)
      return written;
    audio_written_ += duration;
    silence_ += duration;
    remaining -= frames;
  }
  return {};
}

// A packet without a full sample, or for a file without sound, is accepted and ignored. Leftover
// bytes after the last whole sample are dropped by the division.
Status Mp4Writer::write_mp4_audio(const PcmPacket& packet) {
  if (!muxer_) return fail("The MP4 writer is not open.");
  const std::uint32_t block = audio_block();
  if (!audio_ || block == 0 || packet.bytes.size() < block) return {};
  const std::uint64_t frames = packet.bytes.size() / block;

  // A packet timed before zero is moved to zero with all its samples; its beginning is not cut
  // off.
  const MediaTime start = std::max(packet.time, MediaTime{});
  // The hole is filled first, so audio_written_ has caught up with start before the overlap checks
  // below compare the two.
  if (start > audio_written_ + kAudioSlack)
    if (auto filled = fill_audio_silence(start); !filled) return filled;
  const MediaTime duration = from_ticks(static_cast<std::int64_t>(frames), audio_base());
  if (start + duration <= audio_written_ + kAudioSlack) return {};  // wholly in the past
  if (start < audio_written_) {
    // Rounding up keeps the remaining part from beginning before the sound already written. If
    // that ends at 1.000 s and 960 samples at 48,000 Hz start at 0.990 s, 480 are skipped and the
    // other 480 are written from 1.000 s.
    const auto skip =
        static_cast<std::uint64_t>(std::max<std::int64_t>(to_ticks_ceil(audio_written_ - start, audio_base()), 0));
    if (skip >= frames) return {};
    return write_audio_piece(packet.bytes.data() + skip * block, frames - skip, audio_written_);
  }
  return write_audio_piece(packet.bytes.data(), frames, start);
}

bool Mp4Writer::out_of_space() const { return muxer_ && muxer_->out_of_space(); }

WriterSummary keep_cut_short_mp4(std::unique_ptr<Mp4Writer> writer) {
  Mp4Writer& w = *writer;
  // The muxer has to let go of the file before it is measured, trimmed and read back; the rest of
  // the writer stays alive until the summary is built.
  w.muxer_.reset();
  std::error_code size_error;
  std::uint64_t bytes = std::filesystem::file_size(w.path_, size_error);
  if (!size_error) {
    // Shortening a file needs no room on the disk.
    const std::uint64_t whole = whole_fragments_end(w.path_, bytes);
    if (whole < bytes) {
      std::filesystem::resize_file(w.path_, whole, size_error);
      if (!size_error) bytes = whole;
    }
  }
  // What the file holds, not what was handed over: the fragment under way and the encoder's look-ahead
  // never reached the disk, and the notice tells the user how much was kept. A file too damaged to read
  // holds nothing playable.
  auto held = read_mp4_video_end(w.path_.string());
  // The length read back is capped at the end of the last slot handed over. An unreadable file
  // gives zero.
  const MediaTime duration = held ? std::min(*held, w.video_end()) : MediaTime{};
  core::write_ops_event("record-writer-cut-short", core::OpsFields()
                                                       .number("real", w.frames_)
                                                       .raw("duration", fixed(duration.seconds(), 3))
                                                       .number("bytes", size_error ? 0 : bytes));
  return WriterSummary{w.frames_,         w.duplicates_,  duration,         size_error ? 0 : bytes,
                       w.audio_written_,  w.silence_,     w.audio_chunks_,  w.encoded_width_,
                       w.encoded_height_, w.valid_width_, w.valid_height_, /*cut_short=*/true};
}

Result<WriterSummary> finish_mp4_writer(std::unique_ptr<Mp4Writer> writer, MediaTime end) {
  Mp4Writer& w = *writer;
  // The disk-full question goes to the muxer, so it must be asked before the muxer is released.
  // Once the writer has been moved away, w must not be used again.
  auto failed = [&](std::string text) -> Result<WriterSummary> {
    // A fragmented file keeps what reached the disk when the end cannot be written (a full disk).
    if (w.fragmented_ && w.frames_ > 0 && w.out_of_space()) return keep_cut_short_mp4(std::move(writer));
    w.muxer_.reset();
    remove_quietly(w.path_);
    return fail(std::move(text));
  };
  // Besides refusing an empty recording, this guarantees that last_index_ holds a value when it is
  // read below.
  if (w.frames_ == 0) return failed("No video frames were captured.");
  if (!w.muxer_) return failed("The MP4 writer is already closed.");

  // Rounds up so that the video covers `end`: 3.01 s at 30 fps is 90.3 slots, so 91 are needed,
  // and if 90 are shown one repeat is added. Video already running past `end` is not shortened.
  const auto target = static_cast<std::uint64_t>(to_ticks_ceil(std::max(end, MediaTime{}), frame_base(w.fps_)));
  const std::uint64_t shown = *w.last_index_ + 1;
  for (std::uint64_t index = shown; index < target; ++index) {
    if (auto written = w.muxer_->repeat_video(index); !written) return failed(written.error());
    ++w.duplicates_;
  }
  const MediaTime duration = from_ticks(num::saturate_int<std::int64_t>(std::max(shown, target)), frame_base(w.fps_));
  if (w.audio_)
    if (auto filled = w.fill_audio_silence(end); !filled) return failed(filled.error());
  if (auto done = w.muxer_->finalize(); !done) return failed(done.error());
  w.muxer_.reset();

  std::error_code size_error;
  const std::uint64_t bytes = std::filesystem::file_size(w.path_, size_error);
  // An unreadable size is not treated as a failure; the summary then reports zero bytes.
  if (!size_error && bytes == 0) return failed("The MP4 writer produced an empty file.");

  WriterSummary summary{w.frames_, w.duplicates_, duration, size_error ? 0 : bytes, w.audio_written_,
                        w.silence_, w.audio_chunks_, w.encoded_width_, w.encoded_height_, w.valid_width_,
                        w.valid_height_};
  core::write_ops_event("record-writer-stop", core::OpsFields()
                                                  .number("real", summary.frames)
                                                  .number("duplicate", summary.duplicates)
                                                  .raw("duration", fixed(duration.seconds(), 3))
                                                  .number("bytes", summary.file_bytes)
                                                  .raw("valid", size_pair(w.valid_width_, w.valid_height_))
                                                  .raw("encoded", size_pair(w.encoded_width_, w.encoded_height_))
                                                  .raw("audio_ms", fixed(w.audio_written_.ms(), 3))
                                                  .raw("audio_silent_ms", fixed(w.silence_.ms(), 3))
                                                  .number("audio_chunks", w.audio_chunks_));
  return summary;
}

// Unlike the failure path of finish_mp4_writer, this neither finalizes nor removes the file
// itself.
void drop_mp4_writer(std::unique_ptr<Mp4Writer> writer) { writer.reset(); }

}  // namespace tovenix::record
