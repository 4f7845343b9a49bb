#pragma once
// The pieces of the WebM export that need no codec: the picture in VP9's input layout, the sound of
// the range as one continuous stream, the frames of the range, and the numbers the encoders are set up
// with.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "record/export/export_recording.h"
#include "record/media_time.h"
#include "record/mp4_reader.h"
#include "record/timed_frame.h"

namespace tovenix::record {

// Planar YUV 4:2:0 at the even size (an odd last column or row is repeated), rows packed: the VP9
// encoder's input, made from a frame's picture.
struct I420Frame {
  std::uint32_t width = 0, height = 0;  // even
  std::vector<std::uint8_t> y, u, v;
};

// 8-bit BT.601 studio range, integer arithmetic; "The recording lost its picture." for an empty or
// short picture.
Result<I420Frame> rgba_to_i420(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);
// A picture converted in bands of rows: `out` given the layout of a width x height picture (its planes
// reused when they have the size), then each band's rows converted, top to bottom. `rgba` points at
// source row `first_row` (even), rows `stride` bytes apart; the last row of an odd height is repeated.
void shape_i420(I420Frame& out, std::uint32_t width, std::uint32_t height);
void rgba_rows_to_i420(const std::uint8_t* rgba, std::size_t stride, std::uint32_t width, std::uint32_t height,
                       std::uint32_t first_row, std::uint32_t rows, I420Frame& out);

// The export frame rate: the recording's when it is a number from 1 to 120, else 30.
double webm_frame_rate(double source_fps);
// How long a frame lasts at that rate.
MediaTime webm_frame_duration(double rate);
// VP9's target in kbit/s: 2 bits per pixel and second, within 600 to 12,000 kbit/s.
std::uint32_t webm_target_kbps(std::uint32_t even_width, std::uint32_t even_height);

// The Opus track's identification header (19 bytes): two channels, 48 kHz input, no gain, family 0.
std::vector<std::uint8_t> make_opus_head(std::uint16_t pre_skip);

// The range's sound handed out as one gap-free stream from the range start: holes become silence and
// overlaps are cut.
struct PcmRangeReader {
  std::unique_ptr<Mp4AudioReader> reader;  // none: the recording has no sound
  AudioFormat format;
  MediaTime start, end;
  std::uint64_t emitted = 0;  // sample frames handed out so far
};

// The next interleaved 16-bit samples; none at the end of the sound.
Result<std::optional<std::vector<std::int16_t>>> pull_pcm_chunk(PcmRangeReader& range);

// The next frame inside [start, end] (half a millisecond of slack each side), timed from the range
// start; none after it. Each frame before the range asks the ticker whether to go on. No picture is
// converted: load_webm_picture (or load_mp4_video_pixels) converts the one returned, until the next read.
Result<std::optional<DecodedFrame>> next_webm_frame(Mp4VideoReader& reader, MediaTime start, MediaTime end,
                                                    ExportTicker& ticker);
// The picture of the frame just read, as rgba_to_i420 makes it from its RGBA, into `out` (its planes
// reused when they have the size), converted band by band so the RGBA picture is never held whole.
Status load_webm_picture(Mp4VideoReader& reader, const DecodedFrame& frame, I420Frame& out);

}  // namespace tovenix::record
