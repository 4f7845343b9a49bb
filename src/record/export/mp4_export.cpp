// The MP4 branch of the export: the whole recording is copied as it is; a part of it is decoded and
// encoded again, sound first, then the frames inside the range.

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <variant>

#include "capture/synced_write.h"
#include "record/export/export_recording.h"
#include "record/mp4_reader.h"
#include "record/mp4_writer.h"

namespace tovenix::record {
namespace fs = std::filesystem;
namespace {

constexpr char kEmptyRangeText[] = "The selected range is empty.";

Status write_range_audio(Mp4AudioReader& audio, Mp4Writer& writer, double start_ms, double end_ms) {
  for (;;) {
    auto packet = read_mp4_audio_packet(audio);
    if (!packet) return fail(packet.error());
    if (std::holds_alternative<EndOfStream>(*packet)) return {};
    const auto& decoded = std::get<DecodedAudioPacket>(*packet);
    auto piece = cut_pcm_range(decoded.bytes, static_cast<double>(decoded.time) / 10'000.0, audio.format(), start_ms,
                               end_ms);
    if (!piece || piece->bytes.empty()) continue;
    if (auto wrote = writer.write_mp4_audio(*piece); !wrote) return wrote;
  }
}

Result<std::uint64_t> write_range_video(Mp4VideoReader& video, Mp4Writer& writer, double start_ms, double end_ms,
                                        ExportTicker& ticker) {
  std::uint64_t written = 0;
  for (;;) {
    auto next = read_mp4_video_frame(video);
    if (!next) return fail(next.error());
    if (std::holds_alternative<EndOfStream>(*next)) return written;
    auto& frame = std::get<DecodedFrame>(*next);
    const double t = static_cast<double>(frame.time) / 10'000.0;
    const double d = static_cast<double>(frame.duration) / 10'000.0;
    if (t >= end_ms) return written;
    if (start_ms >= t + d) continue;  // ends before the range
    if (auto going = ticker.tick((t - start_ms) / (end_ms - start_ms)); !going) return fail(going.error());
    TimedFrame timed{std::move(frame.pixels), std::max(t - start_ms, 0.0), frame.width, frame.height};
    if (auto wrote = writer.write_mp4_video_frame(timed); !wrote) return fail(wrote.error());
    ++written;
  }
}

Result<double> reencode_range(const fs::path& source, const fs::path& temp, double start, double end,
                              ExportTicker ticker) {
  if (!is_plain_file(source)) return fail(std::string(kRecordingGoneText));
  auto video = open_mp4_video_reader(source.string());
  if (!video) return fail(video.error());
  const double duration_ms = (*video)->duration_ms();
  const double file_end = duration_ms > 0 ? duration_ms / 1000.0 : std::numeric_limits<double>::infinity();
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
  auto writer = open_mp4_writer(setup);
  if (!writer) return fail(writer.error());

  if (audio) {
    auto sound = write_range_audio(*audio, **writer, from * 1000, to * 1000);
    audio.reset();
    if (!sound) {
      drop_mp4_writer(std::move(*writer));
      return fail(sound.error());
    }
  }
  auto frames = write_range_video(**video, **writer, from * 1000, to * 1000, ticker);
  video->reset();
  if (!frames || *frames == 0) {
    drop_mp4_writer(std::move(*writer));
    return fail(frames ? std::string("The selected range has no video frames.") : frames.error());
  }
  auto summary = finish_mp4_writer(std::move(*writer), (to - from) * 1000);
  if (!summary) return fail(summary.error());
  return summary->duration_ms / 1000.0;
}

}  // namespace

Result<double> export_mp4_range(const fs::path& source, const fs::path& destination, double start, double end,
                                ExportTicker ticker) {
  if (!is_plain_file(source)) return fail(std::string(kRecordingGoneText));
  if (!std::isfinite(start) || !std::isfinite(end) || start >= end) return fail(kEmptyRangeText);
  double fps = 0, duration_ms = 0;
  {
    auto probe = open_mp4_video_reader(source.string());
    if (!probe) return fail(probe.error());
    fps = (*probe)->frame_rate();
    duration_ms = (*probe)->duration_ms();
  }
  auto staged = capture::make_temp_sibling_path(destination);
  if (!staged) return fail(staged.error());

  const double whole_s = duration_ms / 1000.0;
  if (start <= 0.0005 && whole_s > 0 && 1.0 / std::max(fps, 1.0) + end >= whole_s) {
    std::error_code copied;
    fs::copy_file(source, staged->temp_path(), fs::copy_options::overwrite_existing, copied);
    if (copied) return fail(wrap_copy_error(copied.message()));
    auto committed = capture::write_file_synced(std::move(*staged));
    if (!committed) return fail(committed.error());
    return whole_s;
  }
  auto seconds = reencode_range(source, staged->temp_path(), start, end, ticker);
  if (!seconds) return seconds;
  auto committed = capture::write_file_synced(std::move(*staged));
  if (!committed) return fail(committed.error());
  return *seconds;
}

}  // namespace tovenix::record
