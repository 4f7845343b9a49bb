// The MP4 branch of the export: the whole recording is copied packet by packet into a finished file; a
// part of it is decoded from the key frame before it and encoded again, sound and pictures interleaved
// by time.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <variant>

#include "picture/synced_write.h"
#include "record/export/export_recording.h"
#include "record/mp4_packets.h"
#include "record/mp4_reader.h"
#include "record/mp4_writer.h"

namespace tovenix::record {
namespace fs = std::filesystem;
namespace {

constexpr char kEmptyRangeText[] = "The selected range is empty.";
// Ends of a range within half a millisecond of a frame's edge count as on it.
constexpr double kEdgeSlack = 0.0005;

// The range's sound handed to the writer a little at a time, so that it lands in the file beside the
// pictures of the same time instead of all before them.
class RangeAudio {
 public:
  RangeAudio(std::unique_ptr<Mp4AudioReader> reader, MediaTime start, MediaTime end)
      : reader_(std::move(reader)), start_(start), end_(end) {}

  Status seek() { return reader_ ? seek_mp4_audio_reader(*reader_, start_) : Status{}; }

  // Writes every piece of sound that starts before `until` (range time).
  Status write_until(Mp4Writer& writer, MediaTime until) {
    while (reader_) {
      if (!pending_) {
        auto packet = read_mp4_audio_packet(*reader_);
        if (!packet) return fail(packet.error());
        if (std::holds_alternative<EndOfStream>(*packet)) {
          reader_.reset();
          return {};
        }
        const auto& decoded = std::get<DecodedAudioPacket>(*packet);
        pending_ = cut_pcm_range(decoded.bytes, decoded.time, reader_->format(), start_, end_);
        if (!pending_ || pending_->bytes.empty()) {
          pending_.reset();
          continue;
        }
      }
      if (pending_->time >= until) return {};
      auto wrote = writer.write_mp4_audio(std::move(*pending_));
      pending_.reset();
      if (!wrote) return wrote;
    }
    return {};
  }

 private:
  std::unique_ptr<Mp4AudioReader> reader_;
  MediaTime start_, end_;
  std::optional<PcmPacket> pending_;
};

// Decodes from the key frame before the range (the frames before the range only tick, so a cancel is
// seen there too) and writes every frame that reaches into it, each after the sound up to its time.
Result<std::uint64_t> write_range(Mp4VideoReader& video, RangeAudio& audio, Mp4Writer& writer, MediaTime start,
                                  MediaTime end, ExportTicker& ticker) {
  if (auto moved = seek_mp4_video_reader(video, start); !moved) return fail(moved.error());
  if (auto moved = audio.seek(); !moved) return fail(moved.error());
  std::uint64_t written = 0;
  for (;;) {
    // Pictures are converted only once they are known to be inside the range.
    auto next = read_mp4_video_frame(video, [](MediaTime) { return false; });
    if (!next) return fail(next.error());
    if (std::holds_alternative<EndOfStream>(*next)) break;
    auto& decoded = std::get<DecodedFrame>(*next);
    const MediaTime t = decoded.frame.time;
    if (t >= end) break;
    if (start >= t + decoded.duration) {  // ends before the range
      if (auto going = ticker.tick(0); !going) return fail(going.error());
      continue;
    }
    if (auto going = ticker.tick(share_of(t - start, end - start)); !going) return fail(going.error());
    if (auto loaded = load_mp4_video_pixels(video, decoded); !loaded) return fail(loaded.error());
    // Re-timed to the range: the writer lays the frames on its own grid from there.
    decoded.frame.time = std::max(t - start, MediaTime{});
    if (auto sound = audio.write_until(writer, decoded.frame.time + decoded.duration); !sound)
      return fail(sound.error());
    if (auto wrote = writer.write_mp4_video_frame(decoded.frame); !wrote) return fail(wrote.error());
    ++written;
  }
  if (auto rest = audio.write_until(writer, MediaTime::max()); !rest) return fail(rest.error());
  return written;
}

Result<double> reencode_range(const fs::path& source, const fs::path& temp, double start, double end,
                              ExportTicker ticker) {
  if (!is_plain_file(source)) return fail(std::string(kRecordingGoneText));
  auto video = open_mp4_video_reader(source.string());
  if (!video) return fail(video.error());
  const MediaTime duration = (*video)->duration();
  const double file_end = duration > MediaTime{} ? duration.seconds() : std::numeric_limits<double>::infinity();
  const double from = std::min(file_end, std::max(0.0, start));
  const double to = std::min(file_end, std::max(0.0, end));
  if (to <= from) return fail(kEmptyRangeText);

  auto audio_open = open_mp4_audio_reader(source.string());
  if (!audio_open) return fail(audio_open.error());
  std::unique_ptr<Mp4AudioReader> audio;
  if (auto* found = std::get_if<std::unique_ptr<Mp4AudioReader>>(&*audio_open)) audio = std::move(*found);

  Mp4WriterSetup setup;
  setup.path = temp.string();
  if (audio) setup.audio = audio->format();
  setup.width = (*video)->width();
  setup.height = (*video)->height();
  const double fps = (*video)->frame_rate();
  setup.fps = static_cast<std::uint32_t>(std::clamp(std::isfinite(fps) ? std::round(fps) : 1.0, 1.0, 240.0));
  // A file the user keeps: its index goes first, so it starts playing before it has fully arrived.
  setup.index_first = true;
  auto writer = open_mp4_writer(setup);
  if (!writer) return fail(writer.error());

  const MediaTime range_start = MediaTime::from_seconds_double(from), range_end = MediaTime::from_seconds_double(to);
  RangeAudio sound(std::move(audio), range_start, range_end);
  auto frames = write_range(**video, sound, **writer, range_start, range_end, ticker);
  video->reset();
  if (!frames || *frames == 0) {
    drop_mp4_writer(std::move(*writer));
    return fail(frames ? std::string("The selected range has no video frames.") : frames.error());
  }
  auto summary = finish_mp4_writer(std::move(*writer), range_end - range_start);
  if (!summary) return fail(summary.error());
  return summary->duration.seconds();
}

// Whether the range takes in the whole recording: it starts at the beginning and reaches the last frame
// (which starts at most a frame before the video's end). The video's own end is the measure: the file's
// duration also holds the sound's priming and a sound track that runs past the last picture, which would
// turn a whole export into a part by chance.
bool covers_whole_video(double start, double end, MediaTime video_end, double fps) {
  const double last_frame_start = video_end.seconds() - 1.0 / std::max(fps, 1.0);
  return start <= kEdgeSlack && end + kEdgeSlack >= last_frame_start;
}

}  // namespace

Result<double> export_mp4_range(const fs::path& source, const fs::path& destination, double start, double end,
                                ExportTicker ticker) {
  if (!is_plain_file(source)) return fail(std::string(kRecordingGoneText));
  if (!std::isfinite(start) || !std::isfinite(end) || start >= end) return fail(kEmptyRangeText);
  double fps = 0;
  {
    auto probe = open_mp4_video_reader(source.string());
    if (!probe) return fail(probe.error());
    fps = (*probe)->frame_rate();
  }
  auto video_end = read_mp4_video_end(source.string());
  if (!video_end) return fail(video_end.error());
  auto staged = picture::make_temp_sibling_path(destination);
  if (!staged) return fail(staged.error());

  if (covers_whole_video(start, end, *video_end, fps)) {
    // The pictures and sound as they are, in a finished file: the recording's own file is written in
    // fragments and promises no length, which some players take for an endless stream.
    auto copied = copy_mp4_finished(source.string(), staged->temp_path().string(),
                                    [&ticker](double done) { return ticker.tick(done); });
    if (!copied) return fail(copied.error());
    auto committed = picture::write_file_synced(std::move(*staged));
    if (!committed) return fail(committed.error());
    return video_end->seconds();
  }
  auto seconds = reencode_range(source, staged->temp_path(), start, end, ticker);
  if (!seconds) return seconds;
  auto committed = picture::write_file_synced(std::move(*staged));
  if (!committed) return fail(committed.error());
  return *seconds;
}

}  // namespace tovenix::record
