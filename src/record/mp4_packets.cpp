/*
 * Finds where an MP4's video ends, and rewrites an MP4 as a finished file without decoding it.
 * Both jobs open the source through the same input helper and pull packets in file order. The copy
 * measures the video end first, because its progress shares are fractions of that time, then opens
 * the source again, prepares the output streams and moves packets across one by one. The input and
 * output holders release their libavformat state on every return path, so an early failure needs
 * no cleanup of its own.
 */
#include "record/mp4_packets.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "record/av_text.h"

namespace tovenix::record {
namespace {

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// An opened input file and its first video stream.
struct Input {
  // Stays null until the file opens; avformat_close_input accepts null, so the destructor is fine
  // after a failed open.
  AVFormatContext* format = nullptr;
  int video = -1;
  ~Input() { avformat_close_input(&format); }
  AVStream* video_stream() const { return format->streams[video]; }
};

// `error` is the opening of the message, so each caller's failures read as its own. A half-opened
// input is left to the destructor.
Status open_input(Input& input, const std::string& path, std::string_view error) {
  int code = avformat_open_input(&input.format, path.c_str(), nullptr, nullptr);
  if (code < 0) return fail(std::string(error) + av_text(code));
  code = avformat_find_stream_info(input.format, nullptr);
  if (code < 0) return fail(std::string(error) + av_text(code));
  // With several video tracks libavformat picks one; the end time and the progress follow that
  // track alone.
  input.video = av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (input.video < 0) return fail(std::string(error) + "the file has no video track.");
  return {};
}

// A video packet's duration in its stream's ticks: its own, else one frame at the stream's rate.
std::int64_t frame_ticks(const AVPacket& packet, const AVStream& stream) {
  // With no duration, a rate of 30/1 and a time base of 1/15360, the result is 15360 / 30 = 512
  // ticks. The floor of 1 keeps a time base coarser than the frame rate from rounding a frame to
  // nothing.
  if (packet.duration > 0) return packet.duration;
  AVRational rate = stream.avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream.r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30, 1};
  return std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream.time_base));
}

// The latest end of a video packet read from where the input stands to its end; nothing without one.
Result<std::optional<std::int64_t>> latest_video_end(Input& input) {
  PacketPtr packet(av_packet_alloc());
  if (!packet) return fail("The MP4 could not be read: " + av_text(AVERROR(ENOMEM)));
  const AVStream& stream = *input.video_stream();
  std::optional<std::int64_t> end;
  for (;;) {
    const int code = av_read_frame(input.format, packet.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return fail("The MP4 could not be read: " + av_text(code));
    // Packets come in decoding order, so with reordered frames the last one read need not be the
    // last one shown; hence the maximum over all of them.
    if (packet->stream_index == input.video && packet->pts != AV_NOPTS_VALUE) {
      const std::int64_t ends = packet->pts + frame_ticks(*packet, stream);
      end = std::max(end.value_or(ends), ends);
    }
    av_packet_unref(packet.get());
  }
  return end;
}

}  // namespace

Result<MediaTime> read_mp4_video_end(const std::string& path) {
  // The last key frame's run of packets, found through the file's index: past the end the search stops
  // at the last key frame. A file it cannot search is read again from its start.
  for (const bool search : {true, false}) {
    // Each pass opens the file afresh, so the second starts at the beginning wherever the first
    // one stopped.
    Input input;
    if (auto opened = open_input(input, path, "The MP4 could not be read: "); !opened) return fail(opened.error());
    const AVStream& stream = *input.video_stream();
    // Later than any real timestamp, yet well clear of the type's limit.
    const std::int64_t past_end = std::numeric_limits<std::int64_t>::max() / 4;
    if (search && av_seek_frame(input.format, input.video, past_end, AVSEEK_FLAG_BACKWARD) < 0) continue;
    auto end = latest_video_end(input);
    if (!end) return fail(end.error());
    // A pass that met no timestamped video packet falls through to the next one; only when both
    // find none does the error below apply.
    if (*end) return from_ticks(**end, TimeBase{stream.time_base.num, stream.time_base.den});
  }
  return fail("The MP4 could not be read: the video track has no frames.");
}

namespace {

// The output file and what became of each input stream in it (-1: left out).
struct Output {
  AVFormatContext* format = nullptr;
  std::vector<int> stream_of;
  // Set between a successful header and the explicit trailer. A copy abandoned in between still
  // gets its trailer from the destructor, which must come before the file is closed and the
  // context freed.
  bool header_written = false;
  ~Output() {
    if (header_written) av_write_trailer(format);
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

constexpr char kCopyError[] = "The MP4 could not be copied: ";

Status open_output(Output& output, const Input& input, const std::string& path) {
  if (int code = avformat_alloc_output_context2(&output.format, nullptr, "mp4", path.c_str()); code < 0 || !output.format)
    return fail(kCopyError + av_text(code));
  // Maps input index to output index. Streams of video, data and audio give {0, -1, 1}: dropping
  // one shifts those after it.
  output.stream_of.assign(input.format->nb_streams, -1);
  for (unsigned i = 0; i < input.format->nb_streams; ++i) {
    const AVStream* in = input.format->streams[i];
    const AVMediaType type = in->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    AVStream* out = avformat_new_stream(output.format, nullptr);
    if (!out) return fail(kCopyError + av_text(AVERROR(ENOMEM)));
    if (int code = avcodec_parameters_copy(out->codecpar, in->codecpar); code < 0) return fail(kCopyError + av_text(code));
    // Zero lets the MP4 muxer choose the tag itself; one carried over from the source might not be
    // accepted.
    out->codecpar->codec_tag = 0;
    // Only a hint: writing the header may settle on another time base, which is why packets are
    // rescaled later.
    out->time_base = in->time_base;
    out->avg_frame_rate = in->avg_frame_rate;
    av_dict_copy(&out->metadata, in->metadata, 0);
    output.stream_of[i] = out->index;
  }
  if (int code = avio_open(&output.format->pb, path.c_str(), AVIO_FLAG_WRITE); code < 0)
    return fail(kCopyError + av_text(code));
  // The index goes before the media, so the file starts playing before it has fully arrived.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int begun = avformat_write_header(output.format, &options);
  // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
  // before the result is looked at.
  av_dict_free(&options);
  if (begun < 0) return fail(kCopyError + av_text(begun));
  output.header_written = true;
  return {};
}

}  // namespace

Status copy_mp4_finished(const std::string& source, const std::string& destination,
                         const std::function<Status(double)>& progress) {
  auto video_end = read_mp4_video_end(source);
  if (!video_end) return fail(video_end.error());
  Input input;
  if (auto opened = open_input(input, source, kCopyError); !opened) return opened;
  Output output;
  if (auto opened = open_output(output, input, destination); !opened) return opened;
  PacketPtr packet(av_packet_alloc());
  if (!packet) return fail(kCopyError + av_text(AVERROR(ENOMEM)));
  const AVRational video_base = input.video_stream()->time_base;
  // The floor of a millisecond keeps the division for progress away from zero.
  const double end_s = std::max(video_end->seconds(), 1e-3);
  for (;;) {
    const int code = av_read_frame(input.format, packet.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return fail(kCopyError + av_text(code));
    const int in_index = packet->stream_index;
    const int out_index = in_index >= 0 && static_cast<unsigned>(in_index) < output.stream_of.size()
                              ? output.stream_of[static_cast<std::size_t>(in_index)]
                              : -1;
    if (out_index < 0) {
      av_packet_unref(packet.get());
      continue;
    }
    // For a video ending at 10 s, a packet at 5 s reports 0.5. Reordered frames can make a share
    // slightly smaller than the one before.
    if (in_index == input.video && packet->pts != AV_NOPTS_VALUE) {
      if (auto going = progress(packet->pts * av_q2d(video_base) / end_s); !going) {
        av_packet_unref(packet.get());
        return going;
      }
    }
    // Timestamps and duration go from the source's ticks to the output's: 512 at 1/15360 becomes
    // 3000 at 1/90000. This needs the input index, so it comes before the packet is renumbered.
    av_packet_rescale_ts(packet.get(), input.format->streams[in_index]->time_base,
                         output.format->streams[out_index]->time_base);
    packet->stream_index = out_index;
    // The byte position refers to the source file and means nothing in the new one.
    packet->pos = -1;
    // Takes the packet's data whether or not it succeeds.
    if (int wrote = av_interleaved_write_frame(output.format, packet.get()); wrote < 0)
      return fail(kCopyError + av_text(wrote));
  }
  // Cleared before the call, so that the destructor does not write a second trailer even if this
  // one fails.
  output.header_written = false;
  if (int code = av_write_trailer(output.format); code < 0) return fail(kCopyError + av_text(code));
  // Closing flushes buffered bytes, so a write error may first show here; the destructor could not
  // report it.
  if (int code = avio_closep(&output.format->pb); code < 0) return fail(kCopyError + av_text(code));
  return progress(1.0);
}

}  // namespace tovenix::record
