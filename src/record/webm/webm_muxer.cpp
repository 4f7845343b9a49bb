/*
 * Writes encoded VP9 and Opus packets into a WebM file with libavformat, whose output goes through
 * callbacks onto a stdio file owned by State. The calls have a fixed order: open, add the tracks,
 * write packets, finish. The first packet sends out the header, so no track can be added after it.
 * The callbacks keep the first errno in State, which lets later errors name the real file problem
 * instead of libavformat's code. Only finish writes the trailer and reports closing errors;
 * destroying the muxer without it just releases everything.
 */
#include "record/webm/webm_muxer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "record/av_text.h"

namespace tovenix::record {
namespace {

constexpr AVRational kNanoseconds{1, 1'000'000'000};
constexpr int kWriteBuffer = 8192;

}  // namespace

struct WebmMuxer::State {
  std::FILE* file = nullptr;
  int write_error = 0;  // the first errno of a failed write or seek
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVPacket* packet = nullptr;
  // Stream indexes, -1 until the track is added; write() refuses a negative one.
  int video = -1, audio = -1;
  MediaTime frame_duration;
  bool started = false;

  // Also cleans up after an open() that stopped halfway, so each member may still be null. The
  // buffer is freed through `io` because libavformat may have replaced the one open() allocated,
  // and avio_context_free leaves it alone. The format context does not free a custom `pb` either.
  ~State() {
    av_packet_free(&packet);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    avformat_free_context(format);
    if (file) std::fclose(file);
  }

  static int write_cb(void* opaque, std::uint8_t* data, int size) {
    auto* s = static_cast<State*>(opaque);
    if (std::fwrite(data, 1, static_cast<std::size_t>(size), s->file) != static_cast<std::size_t>(size)) {
      // A short write may leave errno at 0, and AVERROR(0) would not read as a failure, so EIO
      // stands in.
      if (!s->write_error) s->write_error = errno ? errno : EIO;
      return AVERROR(s->write_error);
    }
    return size;
  }

  static std::int64_t seek_cb(void* opaque, std::int64_t offset, int whence) {
    auto* s = static_cast<State*>(opaque);
    if (whence & AVSEEK_SIZE) return -1;  // not needed by the muxer
    // AVSEEK_FORCE is a flag mixed into `whence`; fseeko takes only the plain SEEK_ values.
    whence &= ~AVSEEK_FORCE;
    if (fseeko(s->file, static_cast<off_t>(offset), whence) != 0) {
      if (!s->write_error) s->write_error = errno;
      return AVERROR(errno);
    }
    return ftello(s->file);
  }

  std::string file_error() const { return std::strerror(write_error ? write_error : EIO); }
};

WebmMuxer::WebmMuxer(std::unique_ptr<State> state) : state_(std::move(state)) {}
WebmMuxer::~WebmMuxer() = default;

// Each resource is stored in State as soon as it exists, so an early return releases it through
// the destructor. An existing file at `path` is emptied.
Result<std::unique_ptr<WebmMuxer>> WebmMuxer::open(const std::filesystem::path& path) {
  auto s = std::make_unique<State>();
  s->file = std::fopen(path.c_str(), "wb");
  if (!s->file) return fail(std::strerror(errno));
  auto refused = [](const std::string& why) { return fail("Could not start the WebM file: " + why); };
  int code = avformat_alloc_output_context2(&s->format, nullptr, "webm", nullptr);
  if (code < 0 || !s->format) return refused(av_text(code));
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kWriteBuffer));
  // The callbacks keep this raw State pointer. It stays valid when the unique_ptr moves into the
  // muxer, since the State itself does not move.
  s->io = buffer ? avio_alloc_context(buffer, kWriteBuffer, 1, s.get(), nullptr, &State::write_cb, &State::seek_cb)
                 : nullptr;
  if (!s->io) {
    // Without a context nothing owns the buffer yet, so the destructor would miss it; av_free
    // accepts null.
    av_free(buffer);
    return refused(av_text(AVERROR(ENOMEM)));
  }
  s->io->seekable = AVIO_SEEKABLE_NORMAL;  // file mode: the duration and index go back into the header
  s->format->pb = s->io;
  s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  av_dict_set(&s->format->metadata, "encoding_tool", "Tovenix", 0);
  s->packet = av_packet_alloc();
  if (!s->packet) return refused(av_text(AVERROR(ENOMEM)));
  return std::unique_ptr<WebmMuxer>(new WebmMuxer(std::move(s)));
}

Status WebmMuxer::add_video_track(std::uint32_t width, std::uint32_t height, MediaTime frame_duration) {
  AVStream* stream = avformat_new_stream(state_->format, nullptr);
  if (!stream) return fail("Could not start the WebM picture track: " + av_text(AVERROR(ENOMEM)));
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_VP9;
  stream->codecpar->width = static_cast<int>(width);
  stream->codecpar->height = static_cast<int>(height);
  // The container says what the picture stream says (see Vp9Stream::open): BT.601 matrix, studio range,
  // for screen pictures with BT.709 primaries and transfer, as the MP4 recording tags them.
  stream->codecpar->color_space = AVCOL_SPC_SMPTE170M;
  stream->codecpar->color_range = AVCOL_RANGE_MPEG;
  stream->codecpar->color_primaries = AVCOL_PRI_BT709;
  stream->codecpar->color_trc = AVCOL_TRC_BT709;
  // Only a request: avformat_write_header may choose another time base, so write() reads the
  // stream's own.
  stream->time_base = kNanoseconds;
  state_->video = stream->index;
  state_->frame_duration = frame_duration;
  return {};
}

Status WebmMuxer::add_audio_track(const std::vector<std::uint8_t>& opus_head) {
  AVStream* stream = avformat_new_stream(state_->format, nullptr);
  if (!stream) return fail("Could not start the WebM sound track: " + av_text(AVERROR(ENOMEM)));
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_OPUS;
  par->sample_rate = 48000;
  av_channel_layout_default(&par->ch_layout, 2);
  // libavformat expects zeroed padding after the extradata, which extradata_size leaves out. The
  // memory belongs to the stream's parameters and is freed with the format context.
  par->extradata = static_cast<std::uint8_t*>(av_mallocz(opus_head.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return fail("Could not start the WebM sound track: " + av_text(AVERROR(ENOMEM)));
  std::memcpy(par->extradata, opus_head.data(), opus_head.size());
  par->extradata_size = static_cast<int>(opus_head.size());
  stream->time_base = kNanoseconds;
  state_->audio = stream->index;
  return {};
}

// The header goes out with the first block, once every track is known.
Status WebmMuxer::start() {
  if (state_->started) return {};
  int code = avformat_write_header(state_->format, nullptr);
  if (code < 0) return fail(av_text(code));
  state_->started = true;
  return {};
}

Status WebmMuxer::write(int stream, std::span<const std::uint8_t> packet, MediaTime time, MediaTime duration,
                        bool key) {
  if (stream < 0) return fail("no such track");
  // Must come before the time base is read below, because writing the header can change it.
  if (auto started = start(); !started) return started;
  AVPacket* p = state_->packet;
  int code = av_new_packet(p, static_cast<int>(packet.size()));
  if (code < 0) return fail(av_text(code));
  std::memcpy(p->data, packet.data(), packet.size());
  const AVRational base = state_->format->streams[stream]->time_base;
  const TimeBase stream_base{base.num, base.den};
  // Packets are stored in the order they are shown, so both stamps are equal. In a 1/1000 base, a
  // time of 40 ms becomes 40.
  p->pts = p->dts = to_ticks(time, stream_base);
  p->duration = duration > MediaTime{} ? to_ticks(duration, stream_base) : 0;
  p->stream_index = stream;
  p->flags = key ? AV_PKT_FLAG_KEY : 0;
  // av_write_frame does not interleave the tracks: blocks land in the order of the calls, and
  // times within one track must not go backwards. It leaves the packet's data to the caller, so
  // the unref below readies the packet for reuse.
  code = av_write_frame(state_->format, p);
  av_packet_unref(p);
  if (code < 0) return fail(state_->write_error ? state_->file_error() : av_text(code));
  return {};
}

Status WebmMuxer::write_video(std::span<const std::uint8_t> packet, MediaTime time, bool key) {
  auto wrote = write(state_->video, packet, time, state_->frame_duration, key);
  if (!wrote) return fail("Could not write the WebM picture: " + wrote.error());
  return {};
}

Status WebmMuxer::write_audio(std::span<const std::uint8_t> packet, MediaTime time) {
  // Each Opus packet is marked as a key frame, and the zero duration leaves the block's length
  // unset.
  auto wrote = write(state_->audio, packet, time, MediaTime{}, true);
  if (!wrote) return fail("Could not write the WebM sound: " + wrote.error());
  return {};
}

// Fails when no packet was ever written, as there is no header to complete. Nothing may be written
// afterwards, because the file is gone from State.
Status WebmMuxer::finish() {
  State& s = *state_;
  if (!s.started || av_write_trailer(s.format) < 0) return fail("Could not finish the WebM file.");
  avio_flush(s.io);
  // avio_flush returns nothing, so a failure in its last write shows only here.
  if (s.write_error) return fail(s.file_error());
  // Taken out of State first, so the destructor cannot close the file a second time.
  std::FILE* file = std::exchange(s.file, nullptr);
  if (std::fflush(file) != 0 || std::ferror(file)) {
    // Saved before fclose, which may overwrite errno.
    const int error = errno;
    std::fclose(file);
    return fail(std::strerror(error ? error : EIO));
  }
  // Closing can still report a delayed write error, so its result counts too.
  if (std::fclose(file) != 0) return fail(std::strerror(errno));
  return {};
}

}  // namespace tovenix::record
