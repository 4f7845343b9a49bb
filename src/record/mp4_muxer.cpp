#include "record/mp4_muxer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "record/av_text.h"
#include "record/yuv_convert.h"

namespace tovenix::record {
namespace {

bool is_out_of_space(int code) {
  return code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT) || code == AVERROR(EFBIG);
}

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// x264's speed for a picture of this size and rate. A file made after the fact (an export) takes the
// usual `veryfast`. A recording is encoded while it happens, beside the grab and the program: up to
// 1280 x 720 at 30 frames per second `veryfast` keeps up with a fraction of a core; above that the
// encoder takes `superfast` (a smaller motion search and sub-pixel refinement), which keeps
// 1920 x 1080 at 30 frames per second within two cores with room for the rest. The bit rate is the
// same either way.
const char* encoder_preset(const MuxerSetup& setup) {
  constexpr std::uint64_t kVeryfastPixelRate = std::uint64_t{1280} * 720 * 30;
  const std::uint64_t pixel_rate = std::uint64_t{setup.width} * setup.height * setup.fps;
  return setup.fragmented && pixel_rate > kVeryfastPixelRate ? "superfast" : "veryfast";
}

// How many threads x264 encodes with. A file made after the fact takes every core. A recording takes one
// slice thread per 1920 x 1080 at 30 frames per second of picture, at least two: x264 cuts each frame
// into one slice per thread and wakes every thread for every frame, so the twelve threads it would take
// on an eight-core machine cost a fifth more processor time for a 1280 x 720 recording than two, while
// two already encode 1920 x 1080 at 30 frames per second in a fraction of a frame's time each.
int encoder_threads(const MuxerSetup& setup) {
  if (!setup.fragmented) return 0;
  constexpr std::uint64_t kPixelRatePerThread = std::uint64_t{1920} * 1080 * 30;
  const std::uint64_t pixel_rate = std::uint64_t{setup.width} * setup.height * setup.fps;
  const auto wanted = static_cast<int>(std::min<std::uint64_t>((pixel_rate + kPixelRatePerThread - 1) / kPixelRatePerThread, 64));
  return std::clamp(wanted, 2, std::max(av_cpu_count(), 2));
}

}  // namespace

struct Mp4Muxer::State {
  AVFormatContext* format = nullptr;
  bool header_written = false;
  CodecPtr video, audio;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  SwrContext* resample = nullptr;
  AVAudioFifo* fifo = nullptr;  // planar float samples waiting for a whole AAC frame
  FramePtr picture, sound;
  PacketPtr packet;
  std::int64_t audio_pts = 0;
  std::uint16_t channels = 0;
  bool out_of_space = false;
  bool has_picture = false;  // `picture` holds a converted frame

  // Notes a full disk, which the caller answers differently from other failures.
  int note(int code) {
    if (is_out_of_space(code)) out_of_space = true;
    return code;
  }

  ~State() {
    if (fifo) av_audio_fifo_free(fifo);
    swr_free(&resample);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  Status drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      int got = avcodec_receive_packet(codec, packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) return fail("The MP4 writer could not encode: " + av_text(got));
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      int written = note(av_interleaved_write_frame(format, packet.get()));
      if (written < 0) return fail("The MP4 writer rejected a packet: " + av_text(written));
    }
  }

  Status encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) return fail("The MP4 writer could not encode: " + av_text(sent));
    return drain(codec, stream);
  }

  Status encode_audio_frames(bool flush) {
    const int frame_size = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (av_audio_fifo_size(fifo) >= frame_size || (flush && av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(frame_size, av_audio_fifo_size(fifo));
      if (int w = av_frame_make_writable(sound.get()); w < 0) return fail("The MP4 writer could not allocate audio: " + av_text(w));
      sound->nb_samples = n;
      if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), n) < n)
        return fail("The MP4 writer lost queued audio.");
      sound->pts = audio_pts;
      audio_pts += n;
      if (auto done = encode(audio.get(), audio_stream, sound.get()); !done) return done;
    }
    return {};
  }
};

Mp4Muxer::Mp4Muxer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Mp4Muxer::~Mp4Muxer() = default;

namespace {

Status open_video(Mp4Muxer::State& s, const MuxerSetup& setup) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) return fail("The MP4 writer found no H.264 encoder.");
  s.video_stream = avformat_new_stream(s.format, nullptr);
  s.video.reset(avcodec_alloc_context3(codec));
  if (!s.video_stream || !s.video) return fail("The MP4 writer could not add a video stream.");
  AVCodecContext* c = s.video.get();
  c->width = static_cast<int>(setup.width);
  c->height = static_cast<int>(setup.height);
  c->time_base = AVRational{1, static_cast<int>(setup.fps)};
  c->framerate = AVRational{static_cast<int>(setup.fps), 1};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->bit_rate = static_cast<std::int64_t>(setup.bitrate);
  // A fragmented file starts a fragment at each key frame (see `open`): one a second.
  c->gop_size = static_cast<int>(setup.fps) * (setup.fragmented ? 1 : 2);
  c->field_order = AV_FIELD_PROGRESSIVE;
  // Screen pictures are sRGB. The stream says how its YUV was made, in the matrix players assume for
  // untagged HD anyway, so every player turns it back into the colours that were on the screen.
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  // Each colour sample is the average of its 2 x 2 block of pixels (see yuv_convert.h).
  c->chroma_sample_location = AVCHROMA_LOC_CENTER;
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // A recording is written while it happens: favour speed over compression. A fragmented recording
  // also holds no frames back for look-ahead, so what reaches the disk is no more than a second behind.
  av_opt_set(c->priv_data, "preset", encoder_preset(setup), 0);
  if (setup.fragmented) av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  // The codec library's default is one thread, which a large region at full rate can outrun.
  c->thread_count = encoder_threads(setup);
  if (int r = avcodec_open2(c, codec, nullptr); r < 0) return fail("The MP4 writer could not add a video stream: " + av_text(r));
  if (int r = avcodec_parameters_from_context(s.video_stream->codecpar, c); r < 0)
    return fail("The MP4 writer could not add a video stream: " + av_text(r));
  s.video_stream->time_base = c->time_base;
  s.video_stream->avg_frame_rate = c->framerate;
  s.picture.reset(av_frame_alloc());
  if (!s.picture) return fail("The MP4 writer could not allocate a frame.");
  s.picture->format = c->pix_fmt;
  s.picture->width = c->width;
  s.picture->height = c->height;
  if (int r = av_frame_get_buffer(s.picture.get(), 0); r < 0) return fail("The MP4 writer could not allocate a frame: " + av_text(r));
  return {};
}

Status open_audio(Mp4Muxer::State& s, const AudioFormat& format) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return fail("The MP4 writer found no AAC encoder.");
  s.audio_stream = avformat_new_stream(s.format, nullptr);
  s.audio.reset(avcodec_alloc_context3(codec));
  if (!s.audio_stream || !s.audio) return fail("The MP4 writer could not add an audio stream.");
  AVCodecContext* c = s.audio.get();
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = static_cast<int>(format.sample_rate);
  av_channel_layout_default(&c->ch_layout, format.channels);
  c->bit_rate = kAacBitrate;
  c->profile = FF_PROFILE_AAC_LOW;
  c->time_base = AVRational{1, c->sample_rate};
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int r = avcodec_open2(c, codec, nullptr); r < 0) return fail("The MP4 writer could not add an audio stream: " + av_text(r));
  if (int r = avcodec_parameters_from_context(s.audio_stream->codecpar, c); r < 0)
    return fail("The MP4 writer could not add an audio stream: " + av_text(r));
  s.audio_stream->time_base = c->time_base;
  if (int r = swr_alloc_set_opts2(&s.resample, &c->ch_layout, AV_SAMPLE_FMT_FLTP, c->sample_rate, &c->ch_layout,
                                  AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr);
      r < 0 || swr_init(s.resample) < 0)
    return fail("The MP4 writer rejected the PCM input.");
  s.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, format.channels, 4096);
  s.sound.reset(av_frame_alloc());
  if (!s.fifo || !s.sound) return fail("The MP4 writer could not allocate audio.");
  s.sound->format = AV_SAMPLE_FMT_FLTP;
  s.sound->sample_rate = c->sample_rate;
  av_channel_layout_copy(&s.sound->ch_layout, &c->ch_layout);
  s.sound->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
  if (int r = av_frame_get_buffer(s.sound.get(), 0); r < 0) return fail("The MP4 writer could not allocate audio: " + av_text(r));
  s.channels = format.channels;
  return {};
}

}  // namespace

Result<std::unique_ptr<Mp4Muxer>> Mp4Muxer::open(const MuxerSetup& setup) {
  // The encoders' statistics and notices would go to standard error on every recording; our own
  // messages carry what matters.
  av_log_set_level(AV_LOG_ERROR);
  auto s = std::make_unique<State>();
  if (int r = avformat_alloc_output_context2(&s->format, nullptr, "mp4", setup.path.c_str()); r < 0 || !s->format)
    return fail("The MP4 writer could not open the output file: " + av_text(r));
  if (auto v = open_video(*s, setup); !v) return fail(v.error());
  if (setup.audio)
    if (auto a = open_audio(*s, *setup.audio); !a) return fail(a.error());
  s->packet.reset(av_packet_alloc());
  if (!s->packet) return fail("The MP4 writer could not allocate a packet.");
  if (int r = avio_open(&s->format->pb, setup.path.c_str(), AVIO_FLAG_WRITE); r < 0)
    return fail("The MP4 writer could not open the output file: " + av_text(r));
  // A fragmented file has an index up front that promises nothing, then one self-contained fragment
  // per second, each on disk once written. Whatever was written before the program was killed or the
  // disk filled up still plays; a file with its index only at the end would be lost whole. A finished
  // file made to be kept (an export) has its index moved before the media instead.
  // The index waits for the first fragment: by then the AAC encoder's priming is known, and an edit
  // list skips it. Written before, the index could not say so, and every picture after the first
  // would be shown that much late.
  AVDictionary* options = nullptr;
  if (setup.fragmented) {
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof+delay_moov", 0);
    s->format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  } else if (setup.index_first) {
    av_dict_set(&options, "movflags", "+faststart", 0);
  }
  const int begun = avformat_write_header(s->format, &options);
  av_dict_free(&options);
  if (begun < 0) return fail("The MP4 writer could not begin: " + av_text(begun));
  s->header_written = true;
  return std::unique_ptr<Mp4Muxer>(new Mp4Muxer(std::move(s)));
}

Status Mp4Muxer::write_video(std::span<const std::uint8_t> rgba, std::uint64_t index) {
  State& s = *state_;
  AVCodecContext* c = s.video.get();
  const auto needed = static_cast<std::size_t>(c->width) * static_cast<std::size_t>(c->height) * 4;
  if (rgba.size() < needed) return fail("The video frame is shorter than its encoded size.");
  if (int r = av_frame_make_writable(s.picture.get()); r < 0) return fail("The MP4 writer could not allocate a frame: " + av_text(r));
  AVFrame& p = *s.picture;
  rgba_to_yuv420(rgba.data(), std::ptrdiff_t{c->width} * 4, static_cast<std::uint32_t>(c->width),
                 static_cast<std::uint32_t>(c->height),
                 YuvPlanes{p.data[0], p.data[1], p.data[2], p.linesize[0], p.linesize[1], p.linesize[2]});
  s.has_picture = true;
  return repeat_video(index);
}

Status Mp4Muxer::repeat_video(std::uint64_t index) {
  State& s = *state_;
  if (!s.has_picture) return fail("The MP4 writer has no frame to repeat.");
  // The encoder copies what it is given and lets go of the frame, so the converted picture stays as it was.
  s.picture->pts = static_cast<std::int64_t>(std::min<std::uint64_t>(index, INT64_MAX));
  return s.encode(s.video.get(), s.video_stream, s.picture.get());
}

Status Mp4Muxer::write_audio(std::span<const std::uint8_t> pcm) {
  State& s = *state_;
  if (!s.audio) return {};
  const int frames = static_cast<int>(pcm.size() / (std::size_t{s.channels} * 2));
  if (frames <= 0) return {};
  uint8_t** planes = nullptr;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, s.channels, frames, AV_SAMPLE_FMT_FLTP, 0) < 0)
    return fail("The MP4 writer could not allocate audio.");
  const std::uint8_t* in[1] = {pcm.data()};
  const int converted = swr_convert(s.resample, planes, frames, in, frames);
  const int queued = converted > 0 ? av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(planes), converted) : converted;
  av_freep(&planes[0]);
  av_freep(&planes);
  if (queued < 0) return fail("The MP4 writer rejected an audio packet: " + av_text(queued));
  return s.encode_audio_frames(false);
}

bool Mp4Muxer::out_of_space() const { return state_->out_of_space; }

Status Mp4Muxer::finalize() {
  State& s = *state_;
  if (!s.header_written) return fail("The MP4 writer is already closed.");
  // The encoders hold frames back (look-ahead, AAC priming): flush them so the end of the recording is
  // in the file.
  if (auto v = s.encode(s.video.get(), s.video_stream, nullptr); !v) return v;
  if (s.audio) {
    if (auto a = s.encode_audio_frames(true); !a) return a;
    if (auto a = s.encode(s.audio.get(), s.audio_stream, nullptr); !a) return a;
  }
  s.header_written = false;
  if (int r = s.note(av_write_trailer(s.format)); r < 0) return fail("The MP4 writer could not finalize: " + av_text(r));
  if (int r = s.note(avio_closep(&s.format->pb)); r < 0) return fail("The MP4 writer could not finalize: " + av_text(r));
  return {};
}

}  // namespace tovenix::record
