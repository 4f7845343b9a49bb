#include "record/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace tovenix::record {
namespace {

// A source that has delivered before but has not covered the next chunk holds it back for this long
// after its last packet; then the chunk is written without it.
constexpr MediaTime kStall = MediaTime::from_ms(600);
// Audio more than this far ahead of what is written is dropped rather than kept in memory.
constexpr std::uint64_t kFutureSeconds = 2;
// A packet stamped this close to where its source's last packet ended continues it. Stamps carry
// sub-sample remainders that round either way, and a resampled source's first output sample lies up to
// one input sample after its packet's stamp: placed by the stamp alone, a packet would add one sample
// onto its neighbour's or leave a zero before it, a click on every packet. The stamps' own steps
// (packet_stamper.h) are far larger.
constexpr MediaTime kJoinTolerance = MediaTime::from_ms(1);

std::int16_t read_sample(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

bool PcmQueue::try_push(PcmPacket packet) {
  std::lock_guard lock(mutex_);
  if (packets_.size() >= capacity_) return false;
  packets_.push_back(std::move(packet));
  return true;
}

std::optional<PcmPacket> PcmQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (packets_.empty()) return std::nullopt;
  PcmPacket packet = std::move(packets_.front());
  packets_.pop_front();
  return packet;
}

AudioMixer::AudioMixer(bool system_present, bool microphone_present, AudioFormat format)
    : active_(system_present || microphone_present), format_(format) {
  if (format_.channels == 0) format_.channels = 1;
  sources_[0].present = system_present;
  sources_[1].present = microphone_present;
}

void AudioMixer::place_packet(Source& source, std::uint64_t epoch, const PcmPacket& packet) {
  const std::size_t frame_bytes = std::size_t{format_.channels} * (format_.bits_per_sample / 8u);
  if (packet.tag != epoch || !source.present || frame_bytes == 0) return;
  const std::size_t frames = packet.bytes.size() / frame_bytes;
  if (frames == 0) return;

  const MediaTime time = std::max(MediaTime{}, packet.time);
  source.seen = true;
  source.last_packet = time;
  const std::uint64_t first =
      joined_start(source, epoch, static_cast<std::uint64_t>(to_ticks(time, sample_base(format_.sample_rate))));
  const std::uint64_t limit = next_chunk_ * kMixChunkFrames + kFutureSeconds * format_.sample_rate;
  const std::size_t channels = format_.channels;
  for (std::size_t k = 0; k < frames; ++k) {
    const std::uint64_t p = first + k;
    const std::uint64_t chunk = p / kMixChunkFrames;
    if (chunk < next_chunk_) continue;  // already written
    if (p > limit) break;               // every later frame lies further ahead
    auto& sums = pending_[chunk];
    if (sums.empty()) sums.assign(kMixChunkFrames * channels, 0);
    const std::uint8_t* frame = packet.bytes.data() + k * frame_bytes;
    const std::size_t base = (p % kMixChunkFrames) * channels;
    for (std::size_t c = 0; c < channels; ++c) sums[base + c] += read_sample(frame + c * 2);
  }
  source.covered_until = std::max(source.covered_until, (first + frames) / kMixChunkFrames);
  source.has_data = true;
  source.end = SourceEnd{first + frames, epoch};
}

std::uint64_t AudioMixer::joined_start(const Source& source, std::uint64_t epoch, std::uint64_t stamped) const {
  if (!source.end || source.end->epoch != epoch) return stamped;
  const auto tolerance = static_cast<std::uint64_t>(to_ticks(kJoinTolerance, sample_base(format_.sample_rate)));
  const std::uint64_t end = source.end->frame;
  return (stamped > end ? stamped - end : end - stamped) <= tolerance ? end : stamped;
}

bool AudioMixer::chunk_must_wait(MediaTime target) const {
  for (const Source& s : sources_) {
    if (!s.present) continue;
    if (!s.has_data) {
      if (target < kStall) return true;
      continue;
    }
    if (s.covered_until > next_chunk_) continue;
    if (!(s.last_packet < target - kStall)) return true;
  }
  return false;
}

PcmPacket AudioMixer::emit_audio_chunk(std::uint64_t chunk) {
  std::vector<std::int32_t> sums;
  if (auto it = pending_.find(chunk); it != pending_.end()) {
    sums = std::move(it->second);
    pending_.erase(it);
  } else {
    sums.assign(kMixChunkFrames * format_.channels, 0);
  }
  PcmPacket packet;
  packet.bytes.reserve(sums.size() * 2);
  for (std::int32_t sum : sums) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(sum, -32768, 32767)));
    packet.bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
    packet.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  packet.time = from_ticks(static_cast<std::int64_t>(chunk * kMixChunkFrames), sample_base(format_.sample_rate));
  next_chunk_ = chunk + 1;
  return packet;
}

Status AudioMixer::pump(std::optional<AudioInput> system, std::optional<AudioInput> microphone,
                        AudioTrackSink& writer, MediaTime target, bool final) {
  if (!active_) return {};
  const std::optional<AudioInput>* inputs[2] = {&system, &microphone};
  for (int s = 0; s < 2; ++s) {
    const auto& input = *inputs[s];
    if (!input || !input->queue) continue;
    while (auto packet = input->queue->try_pop()) {
      const std::uint64_t epoch = input->epoch ? input->epoch->load() : 0;
      place_packet(sources_[s], epoch, *packet);
    }
  }

  const auto target_chunk =
      static_cast<std::uint64_t>(to_ticks_floor(std::max(MediaTime{}, target), sample_base(format_.sample_rate))) /
      kMixChunkFrames;
  std::vector<PcmPacket> ready;
  while (next_chunk_ < target_chunk) {
    if (!final && chunk_must_wait(target)) break;
    ready.push_back(emit_audio_chunk(next_chunk_));
  }
  for (const PcmPacket& packet : ready)
    if (auto written = writer.write_mp4_audio(packet); !written) return written;
  return {};
}

Status pump_audio_mixer(AudioMixer& mixer, std::optional<AudioInput> system, std::optional<AudioInput> microphone,
                        AudioTrackSink& writer, MediaTime target, bool final) {
  return mixer.pump(system, microphone, writer, target, final);
}

}  // namespace tovenix::record
