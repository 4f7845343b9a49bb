#include "record/webm/webm_media.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

namespace tovenix::record {

double webm_frame_rate(double source_fps) {
  return std::isfinite(source_fps) && source_fps >= 1 && source_fps <= 120 ? source_fps : 30.0;
}

std::int64_t webm_frame_duration_ns(double rate) { return std::llround(1e9 / rate); }

std::uint32_t webm_target_kbps(std::uint32_t even_width, std::uint32_t even_height) {
  const double bits = std::round(2.0 * even_width * even_height);
  return static_cast<std::uint32_t>(std::clamp(bits, 600'000.0, 12'000'000.0)) / 1000;
}

std::vector<std::uint8_t> make_opus_head(std::uint16_t pre_skip) {
  std::vector<std::uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
  head.push_back(static_cast<std::uint8_t>(pre_skip & 0xFF));
  head.push_back(static_cast<std::uint8_t>(pre_skip >> 8));
  constexpr std::uint32_t kRate = 48000;
  for (int i = 0; i < 4; ++i) head.push_back(static_cast<std::uint8_t>(kRate >> (8 * i)));
  head.insert(head.end(), {0, 0, 0});
  return head;
}

Result<std::optional<std::vector<std::int16_t>>> pull_pcm_chunk(PcmRangeReader& range) {
  using Chunk = std::optional<std::vector<std::int16_t>>;
  if (!range.reader) return Chunk{};
  const std::uint64_t channels = std::max<std::uint16_t>(range.format.channels, 1);
  for (;;) {
    auto packet = read_mp4_audio_packet(*range.reader);
    if (!packet) return fail(packet.error());
    if (std::holds_alternative<EndOfStream>(*packet)) return Chunk{};
    const auto& decoded = std::get<DecodedAudioPacket>(*packet);
    auto piece = cut_pcm_range(decoded.bytes, static_cast<double>(decoded.time) / 10'000.0, range.format,
                               range.start_ms, range.end_ms);
    if (!piece) continue;
    std::vector<std::int16_t> samples(piece->bytes.size() / 2);
    std::memcpy(samples.data(), piece->bytes.data(), samples.size() * 2);
    const double at = std::round(range.format.sample_rate * piece->time_ms / 1000.0);
    const std::uint64_t expected =
        at >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()) ? std::numeric_limits<std::uint64_t>::max()
        : at <= 0                                                            ? 0
                                                                             : static_cast<std::uint64_t>(at);
    if (expected > range.emitted) {
      // A hole in the sound: silence up to where this piece belongs.
      const std::uint64_t gap = (expected - range.emitted) * channels;
      samples.insert(samples.begin(), static_cast<std::size_t>(gap), 0);
    } else if (expected < range.emitted) {
      const std::uint64_t overlap = (range.emitted - expected) * channels;
      if (overlap >= samples.size()) continue;
      samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(overlap));
    }
    if (samples.empty()) continue;
    range.emitted += samples.size() / channels;
    return Chunk(std::move(samples));
  }
}

Result<std::optional<RangeFrame>> next_webm_frame(Mp4VideoReader& reader, double start_ms, double end_ms,
                                                  ExportTicker& ticker) {
  for (;;) {
    auto next = read_mp4_video_frame(reader, [](std::int64_t) { return false; });
    if (!next) return fail(next.error());
    if (std::holds_alternative<EndOfStream>(*next)) return std::optional<RangeFrame>{};
    auto& frame = std::get<DecodedFrame>(*next);
    const double t = static_cast<double>(frame.time) / 10'000.0;
    if (start_ms > t + 0.5) {
      if (auto going = ticker.tick(0); !going) return fail(going.error());
      continue;
    }
    if (t > end_ms + 0.5) return std::optional<RangeFrame>{};
    if (auto loaded = load_mp4_video_pixels(reader, frame); !loaded) return fail(loaded.error());
    return std::optional<RangeFrame>(RangeFrame{std::move(frame), std::max(t - start_ms, 0.0) / 1000.0});
  }
}

}  // namespace tovenix::record
