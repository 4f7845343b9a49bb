#include "record/mp4_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "core/ops_fields.h"
#include "record/av_text.h"

namespace tovenix::record {
namespace {

constexpr std::uint32_t kOutRate = 48000;
constexpr std::uint16_t kOutChannels = 2;
constexpr MediaTime kAudioSeekLead = MediaTime::from_ms(200);

// The demuxer and one opened decoder for one stream of a file: what a video and an audio reader share.
struct Decoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool input_done = false;  // the demuxer reached the end and the decoder was told

  ~Decoding() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  AVStream* av_stream() const { return format->streams[stream]; }

  // Opens the file and the first stream of `type`. `no_stream` answers a file without one.
  Status open(const std::string& path, AVMediaType type, std::string_view open_error, bool& no_stream,
              DecodeThreads threads = DecodeThreads::kProcessors) {
    no_stream = false;
    int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (code < 0) return fail(std::string(open_error) + av_text(code));
    code = avformat_find_stream_info(format, nullptr);
    if (code < 0) return fail(std::string(open_error) + av_text(code));
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (stream == AVERROR_STREAM_NOT_FOUND) {
      no_stream = true;
      return {};
    }
    if (stream < 0 || !decoder) return fail(std::string(open_error) + av_text(stream < 0 ? stream : AVERROR_DECODER_NOT_FOUND));
    codec = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!codec || !packet || !frame) return fail(std::string(open_error) + av_text(AVERROR(ENOMEM)));
    code = avcodec_parameters_to_context(codec, av_stream()->codecpar);
    if (code < 0) return fail(std::string(open_error) + av_text(code));
    // 0: as many as the processors the process may use.
    codec->thread_count = threads == DecodeThreads::kReadingThread ? 1 : 0;
    code = avcodec_open2(codec, decoder, nullptr);
    if (code < 0) return fail(std::string(open_error) + av_text(code));
    return {};
  }

  // Moves to the key frame at or before `at` (or the start), so decoding begins there instead of at
  // the start of the file.
  Status seek(MediaTime at, std::string_view read_error) {
    const AVRational base = av_stream()->time_base;
    const std::int64_t target = to_ticks(std::max(at, MediaTime{}), TimeBase{base.num, base.den});
    const int code = av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
    if (code < 0) return fail(std::string(read_error) + av_text(code));
    avcodec_flush_buffers(codec);
    input_done = false;
    return {};
  }

  // The next decoded frame into `frame`; false at the end of the stream.
  Result<bool> next(std::string_view read_error) {
    for (;;) {
      int got = avcodec_receive_frame(codec, frame);
      if (got == 0) return true;
      if (got == AVERROR_EOF) return false;
      if (got != AVERROR(EAGAIN)) return fail(std::string(read_error) + av_text(got));
      if (input_done) return false;
      int code = av_read_frame(format, packet);
      if (code == AVERROR_EOF) {
        input_done = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (code < 0) return fail(std::string(read_error) + av_text(code));
      if (packet->stream_index == stream) code = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      // A damaged packet is the file's fault, not a reason to stop decoding the rest.
      if (code < 0 && code != AVERROR_INVALIDDATA && code != AVERROR(EAGAIN))
        return fail(std::string(read_error) + av_text(code));
    }
  }
};

MediaTime stream_time(std::int64_t value, AVRational base) {
  if (value == AV_NOPTS_VALUE) return {};
  return from_ticks(value, TimeBase{base.num, base.den});
}

// Turns YUV back into RGB with the matrix and range the stream declares. A picture that declares
// nothing is read with BT.601, the matrix recordings were written with before they carried a tag.
void use_picture_matrix(SwsContext* scale, const AVFrame& frame) {
  const int space = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU601 : frame.colorspace;
  const int* coefficients = sws_getCoefficients(space);
  const int full_range = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(scale, coefficients, full_range, coefficients, 1, 0, 1 << 16, 1 << 16);
}

// The converter's vector code works on blocks of pixels: with rows packed it leaves out the columns past
// the last whole block (eight with FFmpeg's x86 code; the constant leaves room for wider blocks), and
// it may write a few bytes past the end of the last row.
constexpr std::uint32_t kConverterBlock = 32;
constexpr std::size_t kConverterSlack = 64;

// Converts `rows` rows of the picture from the planes `from` (its top row at the first) into `to`, rows
// `row_bytes` apart; the slack is taken for the converter and the size set back after. `to` holds
// rows x row_bytes bytes after.
void convert_rows(SwsContext* scale, const std::uint8_t* const from[4], const int strides[4], std::uint32_t rows,
                  std::vector<std::uint8_t>& to, std::size_t row_bytes) {
  to.resize(row_bytes * rows + kConverterSlack);
  std::uint8_t* planes[4] = {to.data(), nullptr, nullptr, nullptr};
  int to_strides[4] = {static_cast<int>(row_bytes), 0, 0, 0};
  sws_scale(scale, from, strides, 0, static_cast<int>(rows), planes, to_strides);
  to.resize(row_bytes * rows);
}

void convert_frame(SwsContext* scale, const AVFrame& frame, std::vector<std::uint8_t>& to, std::size_t row_bytes) {
  convert_rows(scale, frame.data, frame.linesize, static_cast<std::uint32_t>(frame.height), to, row_bytes);
}

// Rows of a picture whose width is not a whole number of the converter's blocks are converted with room
// for the last block.
std::size_t converted_row_bytes(std::uint32_t width) {
  if (width % kConverterBlock == 0) return std::size_t{width} * 4;
  return std::size_t{(width / kConverterBlock + 1) * kConverterBlock} * 4;
}

// The converter's rows of 4:2:0 pictures of even height depend only on their own luma row and the chroma
// row beside it, so a band of rows converts alone into the same bytes. Other pictures are converted whole.
bool converts_in_bands(const AVFrame& frame) {
  return frame.format == AV_PIX_FMT_YUV420P && frame.height % 2 == 0;
}

}  // namespace

struct Mp4VideoReader::Codec {
  Decoding decoding;
  SwsContext* scale = nullptr;
  int matrix = -1;  // the colour matrix and range `scale` was set up for
  std::vector<std::uint8_t> padded;  // a picture whose width is not a whole number of blocks, before packing
  std::vector<std::uint8_t> band;    // the rows of one band
  ~Codec() { sws_freeContext(scale); }
};

struct Mp4AudioReader::Codec {
  Decoding decoding;
  SwrContext* resample = nullptr;
  bool flushed = false;
  MediaTime next_time;  // where the sound handed out so far ends
  ~Codec() { swr_free(&resample); }
};

Mp4VideoReader::~Mp4VideoReader() = default;
Mp4AudioReader::~Mp4AudioReader() = default;

MediaTime default_frame_duration(double frame_rate) {
  return MediaTime::from_seconds_double(1.0 / std::max(frame_rate, 1.0));
}

Result<std::unique_ptr<Mp4VideoReader>> open_mp4_video_reader(const std::string& path, DecodeThreads threads) {
  std::unique_ptr<Mp4VideoReader> reader(new Mp4VideoReader());
  reader->codec_ = std::make_unique<Mp4VideoReader::Codec>();
  Decoding& d = reader->codec_->decoding;
  bool no_stream = false;
  auto opened = d.open(path, AVMEDIA_TYPE_VIDEO, "The MP4 could not be opened for decoding: ", no_stream, threads);
  if (!opened) return fail(opened.error());
  if (no_stream) return fail("The MP4 could not be opened for decoding: the file has no video track.");
  if (d.codec->width <= 0 || d.codec->height <= 0) return fail("The MP4 reports an empty frame size.");
  reader->width_ = static_cast<std::uint32_t>(d.codec->width);
  reader->height_ = static_cast<std::uint32_t>(d.codec->height);
  const AVStream* stream = d.av_stream();
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  reader->frame_rate_ = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 30.0;
  reader->default_stride_ = static_cast<std::int32_t>(std::min<std::uint64_t>(std::uint64_t{reader->width_} * 4, INT32_MAX));
  if (d.format->duration > 0) reader->duration_ = from_ticks(d.format->duration, TimeBase{1, AV_TIME_BASE});
  return reader;
}

Result<std::variant<DecodedFrame, EndOfStream>> read_mp4_video_frame(Mp4VideoReader& reader,
                                                                      const FrameWanted& wanted) {
  Decoding& d = reader.codec_->decoding;
  auto got = d.next("The MP4 could not be read: ");
  if (!got) return fail(got.error());
  if (!*got) return EndOfStream{};
  AVFrame* f = d.frame;
  if (f->width <= 0 || f->height <= 0) return fail("The decoded frame has an invalid size.");
  DecodedFrame out;
  out.frame.picture.width = static_cast<std::uint32_t>(f->width);
  out.frame.picture.height = static_cast<std::uint32_t>(f->height);
  const AVRational base = d.av_stream()->time_base;
  out.frame.time = stream_time(f->best_effort_timestamp, base);
  const MediaTime duration = f->pkt_duration > 0 ? stream_time(f->pkt_duration, base) : MediaTime{};
  out.duration = duration > MediaTime{} ? duration : default_frame_duration(reader.frame_rate_);
  // An unwanted frame keeps its decoded picture until the next read, for a late load.
  if (wanted && !wanted(out.frame.time)) return out;
  if (auto loaded = load_mp4_video_pixels(reader, out); !loaded) return fail(loaded.error());
  return out;
}

Status seek_mp4_video_reader(Mp4VideoReader& reader, MediaTime at) {
  return reader.codec_->decoding.seek(at, "The MP4 could not be read: ");
}

namespace {

// The decoded picture of the frame just read, checked against the frame's size, with the converter
// set up for its format, matrix and range.
Result<AVFrame*> prepare_conversion(Mp4VideoReader::Codec& c, const RgbaImage& out) {
  AVFrame* f = c.decoding.frame;
  if (!f->data[0] || f->width != static_cast<int>(out.width) || f->height != static_cast<int>(out.height))
    return fail("The decoded packet could not be read: the picture is gone.");
  SwsContext* const before = c.scale;
  c.scale = sws_getCachedContext(c.scale, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                 f->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!c.scale) return fail("The decoded packet could not be read: unsupported picture format.");
  const int matrix = f->colorspace * 2 + (f->color_range == AVCOL_RANGE_JPEG ? 1 : 0);
  if (c.scale != before || matrix != c.matrix) use_picture_matrix(c.scale, *f);
  c.matrix = matrix;
  return f;
}

}  // namespace

void Mp4VideoReader::log_layout_once(std::uint32_t width, std::uint32_t height) {
  if (layout_logged_) return;
  layout_logged_ = true;
  const std::size_t row = std::size_t{width} * 4;
  const std::uint64_t bytes = row * height;
  core::write_ops_event("video-layout", core::OpsFields()
                                            .number("w", width)
                                            .number("h", height)
                                            .number("stride", row)
                                            .flag("declared", stride_declared_)
                                            .number("bytes", bytes)
                                            .number("perRow", bytes / std::max<std::uint32_t>(height, 1))
                                            .flag("bottomUp", false)
                                            .number("rawBytes", bytes)
                                            .number("rawPitch", row)
                                            .number("rawRows", height));
}

Status load_mp4_video_pixels(Mp4VideoReader& reader, DecodedFrame& decoded) {
  RgbaImage& out = decoded.frame.picture;
  Mp4VideoReader::Codec& c = *reader.codec_;
  auto prepared = prepare_conversion(c, out);
  if (!prepared) return fail(prepared.error());
  AVFrame* f = *prepared;
  const std::size_t row = std::size_t{out.width} * 4;
  const std::size_t converted_row = converted_row_bytes(out.width);
  if (converted_row == row) {
    convert_frame(c.scale, *f, out.pixels, row);
  } else {
    // Packed rows would lose the columns past the last whole block: the rows are converted with room
    // for that block, then packed.
    convert_frame(c.scale, *f, c.padded, converted_row);
    out.pixels.resize(row * out.height);
    for (std::size_t y = 0; y < out.height; ++y)
      std::memcpy(out.pixels.data() + y * row, c.padded.data() + y * converted_row, row);
  }
  av_frame_unref(f);
  reader.log_layout_once(out.width, out.height);
  return {};
}

Status convert_mp4_video_bands(Mp4VideoReader& reader, const DecodedFrame& decoded, std::uint32_t band_rows,
                               const RgbaBand& band) {
  const RgbaImage& out = decoded.frame.picture;
  Mp4VideoReader::Codec& c = *reader.codec_;
  auto prepared = prepare_conversion(c, out);
  if (!prepared) return fail(prepared.error());
  AVFrame* f = *prepared;
  const std::size_t row_bytes = converted_row_bytes(out.width);
  const bool banded = converts_in_bands(*f);
  // Whole pictures land in `padded`, bands in `band`; each is reused from frame to frame.
  if (!banded) convert_frame(c.scale, *f, c.padded, row_bytes);
  band_rows = std::max<std::uint32_t>(band_rows & ~1u, 2);
  Status handed;
  for (std::uint32_t first = 0; first < out.height && handed; first += band_rows) {
    const std::uint32_t rows = std::min(band_rows, out.height - first);
    const std::uint8_t* pixels = nullptr;
    if (banded) {
      const std::uint8_t* from[4] = {f->data[0] + std::ptrdiff_t{first} * f->linesize[0],
                                     f->data[1] + std::ptrdiff_t{first / 2} * f->linesize[1],
                                     f->data[2] + std::ptrdiff_t{first / 2} * f->linesize[2], nullptr};
      convert_rows(c.scale, from, f->linesize, rows, c.band, row_bytes);
      pixels = c.band.data();
    } else {
      pixels = c.padded.data() + first * row_bytes;
    }
    handed = band(first, rows, pixels, row_bytes);
  }
  av_frame_unref(f);
  reader.log_layout_once(out.width, out.height);
  return handed;
}

Result<std::variant<std::unique_ptr<Mp4AudioReader>, NoAudioTrack>> open_mp4_audio_reader(const std::string& path) {
  std::unique_ptr<Mp4AudioReader> reader(new Mp4AudioReader());
  reader->codec_ = std::make_unique<Mp4AudioReader::Codec>();
  Decoding& d = reader->codec_->decoding;
  bool no_stream = false;
  auto opened = d.open(path, AVMEDIA_TYPE_AUDIO, "The MP4 could not be opened for audio decoding: ", no_stream);
  if (!opened) return fail(opened.error());
  if (no_stream) return NoAudioTrack{};
  AVChannelLayout out_layout;
  av_channel_layout_default(&out_layout, kOutChannels);
  int code = swr_alloc_set_opts2(&reader->codec_->resample, &out_layout, AV_SAMPLE_FMT_S16, kOutRate,
                                 &d.codec->ch_layout, d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr);
  if (code >= 0) code = swr_init(reader->codec_->resample);
  if (code < 0) return fail("The MP4 audio could not be decoded to PCM: " + av_text(code));
  reader->format_ = AudioFormat{kOutRate, kOutChannels, 16};
  return reader;
}

Status seek_mp4_audio_reader(Mp4AudioReader& reader, MediaTime at) {
  Mp4AudioReader::Codec& c = *reader.codec_;
  // A little earlier than asked: the decoder needs a frame before the range to settle.
  if (auto moved = c.decoding.seek(at - kAudioSeekLead, "The audio track could not be read: "); !moved) return moved;
  swr_close(c.resample);
  if (int code = swr_init(c.resample); code < 0) return fail("The audio track could not be read: " + av_text(code));
  c.flushed = false;
  c.next_time = {};
  return {};
}

Result<std::variant<DecodedAudioPacket, EndOfStream>> read_mp4_audio_packet(Mp4AudioReader& reader) {
  Mp4AudioReader::Codec& c = *reader.codec_;
  Decoding& d = c.decoding;
  constexpr std::size_t kBlock = kOutChannels * 2;
  for (;;) {
    auto got = d.next("The audio track could not be read: ");
    if (!got) return fail(got.error());
    DecodedAudioPacket out;
    const std::int64_t delay = swr_get_delay(c.resample, kOutRate);
    if (!*got) {
      // What the resampler still holds belongs after the last packet.
      if (c.flushed || delay <= 0) return EndOfStream{};
      c.flushed = true;
      out.bytes.resize(static_cast<std::size_t>(delay + 32) * kBlock);
      std::uint8_t* dst[1] = {out.bytes.data()};
      int n = swr_convert(c.resample, dst, static_cast<int>(delay + 32), nullptr, 0);
      if (n <= 0) return EndOfStream{};
      out.bytes.resize(static_cast<std::size_t>(n) * kBlock);
      out.time = c.next_time;
      return out;
    }
    AVFrame* f = d.frame;
    const MediaTime start = stream_time(f->best_effort_timestamp, d.av_stream()->time_base);
    out.time = std::max(start - from_ticks(delay, sample_base(kOutRate)), MediaTime{});
    const int capacity = swr_get_out_samples(c.resample, f->nb_samples);
    out.bytes.resize(static_cast<std::size_t>(std::max(capacity, 0)) * kBlock);
    std::uint8_t* dst[1] = {out.bytes.data()};
    int n = swr_convert(c.resample, dst, capacity, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    av_frame_unref(f);
    if (n < 0) return fail("The audio track could not be read: " + av_text(n));
    out.bytes.resize(static_cast<std::size_t>(n) * kBlock);
    c.next_time = out.time + from_ticks(n, sample_base(kOutRate));
    if (!out.bytes.empty()) return out;
  }
}

std::optional<PcmPacket> cut_pcm_range(const std::vector<std::uint8_t>& bytes, MediaTime packet_start,
                                       const AudioFormat& format, MediaTime range_start, MediaTime range_end) {
  const std::size_t block = std::size_t{format.channels} * format.bits_per_sample / 8;
  if (block == 0 || bytes.size() < block) return std::nullopt;
  const auto frames = static_cast<std::int64_t>(bytes.size() / block);
  const TimeBase samples = sample_base(format.sample_rate);
  // Times are whole nanoseconds, so one that stands for a sample may lie a nanosecond past it; the
  // allowance keeps such a boundary from rounding up to the next sample.
  auto index = [&](MediaTime at) {
    return std::clamp<std::int64_t>(to_ticks_ceil(at - packet_start - MediaTime::from_ns(1), samples), 0, frames);
  };
  const std::int64_t first = index(range_start);
  const std::int64_t end = index(range_end);
  if (!(first < end)) return std::nullopt;
  PcmPacket piece;
  const auto from = static_cast<std::size_t>(first) * block;
  const auto to = static_cast<std::size_t>(end) * block;
  piece.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
  piece.time = std::max(packet_start + from_ticks(first, samples) - range_start, MediaTime{});
  return piece;
}

std::string wrap_copy_error(std::string_view error) {
  return "The recording could not be copied: " + std::string(error);
}

}  // namespace tovenix::record
