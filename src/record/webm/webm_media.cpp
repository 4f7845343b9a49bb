/*
 * Turns what the MP4 readers deliver into what the WebM encoders take, for one trimmed range.
 * Sound goes through pull_pcm_chunk, which keeps its place between calls in the range's `emitted`
 * count. A picture takes two steps: next_webm_frame picks the frame and shifts its time to the
 * range start, then load_webm_picture converts that same frame before the reader moves on. The
 * small functions work out rates, the bitrate and the Opus header from their arguments alone.
 */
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

MediaTime webm_frame_duration(double rate) { return MediaTime::from_seconds_double(1 / rate); }

std::uint32_t webm_target_kbps(std::uint32_t even_width, std::uint32_t even_height) {
  // The leading 2.0 makes the whole product a double, so a large size cannot overflow 32 bits.
  // 1280 x 720 gives 1,843,200 bits, and the integer division below drops the rest: 1843 kbit/s.
  const double bits = std::round(2.0 * even_width * even_height);
  return static_cast<std::uint32_t>(std::clamp(bits, 600'000.0, 12'000'000.0)) / 1000;
}

std::vector<std::uint8_t> make_opus_head(std::uint16_t pre_skip) {
  std::vector<std::uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
  // Low byte first: a pre-skip of 312 (0x138) goes out as 38 01.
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
  // At least 1, because the frame count below divides by it.
  const std::uint64_t channels = std::max<std::uint16_t>(range.format.channels, 1);
  for (;;) {
    auto packet = read_mp4_audio_packet(*range.reader);
    if (!packet) return fail(packet.error());
    if (std::holds_alternative<EndOfStream>(*packet)) return Chunk{};
    const auto& decoded = std::get<DecodedAudioPacket>(*packet);
    auto piece = cut_pcm_range(decoded.bytes, decoded.time, range.format, range.start, range.end);
    if (!piece) continue;
    std::vector<std::int16_t> samples(piece->bytes.size() / 2);
    std::memcpy(samples.data(), piece->bytes.data(), samples.size() * 2);
    // The position is raised to 0 before the cast, which would turn a negative one into a huge
    // gap.
    const auto expected = static_cast<std::uint64_t>(
        std::max<std::int64_t>(to_ticks(piece->time, sample_base(range.format.sample_rate)), 0));
    // With 960 frames emitted, a stereo piece due at 1200 gets 240 x 2 = 480 zeros in front; one
    // due at 900 loses its first 60 x 2 = 120 samples.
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

Result<std::optional<DecodedFrame>> next_webm_frame(Mp4VideoReader& reader, MediaTime start, MediaTime end,
                                                    ExportTicker& ticker) {
  const MediaTime slack = MediaTime::from_us(500);
  for (;;) {
    auto next = read_mp4_video_frame(reader, [](MediaTime) { return false; });
    if (!next) return fail(next.error());
    if (std::holds_alternative<EndOfStream>(*next)) return std::optional<DecodedFrame>{};
    auto& decoded = std::get<DecodedFrame>(*next);
    const MediaTime t = decoded.frame.time;
    // For a range starting at 2.0000 s, a frame at 1.9996 s is kept and its time becomes 0 below,
    // while one at 1.9990 s is skipped.
    if (start > t + slack) {
      if (auto going = ticker.tick(0); !going) return fail(going.error());
      continue;
    }
    if (t > end + slack) return std::optional<DecodedFrame>{};
    decoded.frame.time = std::max(t - start, MediaTime{});
    return std::optional<DecodedFrame>(std::move(decoded));
  }
}

Status load_webm_picture(Mp4VideoReader& reader, const DecodedFrame& frame, I420Frame& out) {
  // Sixteen rows of 1280 RGBA pixels are 80 kB: a band is converted to I420 while it is still cached.
  constexpr std::uint32_t kBandRows = 16;
  const std::uint32_t width = frame.frame.picture.width, height = frame.frame.picture.height;
  if (width == 0 || height == 0) return fail("The recording lost its picture.");
  shape_i420(out, width, height);
  // If a band fails, `out` may hold a mix of this picture and an earlier one, so it must not be
  // used.
  return convert_mp4_video_bands(reader, frame, kBandRows,
                                 [&](std::uint32_t first, std::uint32_t rows, const std::uint8_t* rgba, std::size_t stride) {
                                   rgba_rows_to_i420(rgba, stride, width, height, first, rows, out);
                                   return Status{};
                                 });
}

}  // namespace tovenix::record
