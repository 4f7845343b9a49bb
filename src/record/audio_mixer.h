#pragma once
// Mixes the system-sound and microphone packets of a recording into one continuous track of 10 ms
// chunks on a fixed sample grid. Each packet lands where its time stamp says, or right after its
// source's previous packet when the stamp is within a millisecond of that; a chunk is written once
// every source that is still delivering has covered it, so a source that stalls or never starts
// delays the track by a bounded amount and never stops it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/result.h"
#include "record/pcm_packet.h"

namespace tovenix::record {

// The bounded queue between one audio source's thread and the compositor thread.
class PcmQueue {
 public:
  explicit PcmQueue(std::size_t capacity) : capacity_(capacity) {}
  // False when the queue is full: the source drops the packet rather than block its capture thread.
  bool try_push(PcmPacket packet);
  std::optional<PcmPacket> try_pop();

 private:
  std::mutex mutex_;
  std::deque<PcmPacket> packets_;
  std::size_t capacity_;
};

// One source as the compositor thread receives it.
struct AudioInput {
  PcmQueue* queue = nullptr;
  const std::atomic<std::uint64_t>* epoch = nullptr;
};

// Where finished chunks go: the MP4 writer's audio track.
class AudioTrackSink {
 public:
  virtual ~AudioTrackSink() = default;
  virtual Status write_mp4_audio(const PcmPacket& packet) = 0;
};

inline constexpr std::uint32_t kMixChunkFrames = 480;

class AudioMixer {
 public:
  // Active when at least one source is present; without any, every pump does nothing.
  AudioMixer(bool system_present, bool microphone_present, AudioFormat format);

  // Drains both queues, emits the chunks that are complete for target time `target` (all below it
  // when `final`), and writes them in order. Returns the writer's first failure; the rest of that
  // call's chunks are dropped.
  Status pump(std::optional<AudioInput> system, std::optional<AudioInput> microphone, AudioTrackSink& writer,
              MediaTime target, bool final);

  std::uint64_t next_chunk() const { return next_chunk_; }

 private:
  struct SourceEnd {
    std::uint64_t frame = 0;  // on the mix's sample grid
    std::uint64_t epoch = 0;
  };
  struct Source {
    bool present = false;
    bool has_data = false;
    bool seen = false;
    std::uint64_t covered_until = 0;
    MediaTime last_packet;
    std::optional<SourceEnd> end;  // where the source's last packet ended
  };

  void place_packet(Source& source, std::uint64_t epoch, const PcmPacket& packet);
  // The frame a packet stamped at frame `stamped` starts at: where the source's last packet of the
  // same take ended, when that is within a millisecond.
  std::uint64_t joined_start(const Source& source, std::uint64_t epoch, std::uint64_t stamped) const;
  bool chunk_must_wait(MediaTime target) const;
  PcmPacket emit_audio_chunk(std::uint64_t chunk);

  bool active_;
  Source sources_[2];
  AudioFormat format_;
  std::uint64_t next_chunk_ = 0;
  std::map<std::uint64_t, std::vector<std::int32_t>> pending_;
};

// The compositor thread's call: one mixer pass for the two inputs.
Status pump_audio_mixer(AudioMixer& mixer, std::optional<AudioInput> system, std::optional<AudioInput> microphone,
                        AudioTrackSink& writer, MediaTime target, bool final);

}  // namespace tovenix::record
