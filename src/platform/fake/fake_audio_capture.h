#pragma once
// An in-memory sound system: each endpoint is a device that plays a signal the test chooses (a tone
// on the speakers, silence on the microphone unless told otherwise), paced by the steady clock like a
// real device, and that can be told to fail at any step.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/audio_capture.h"

namespace tovenix::platform::fake {

// A sample value in [-1, 1] for device frame `frame` and channel `channel`.
using AudioSignal = std::function<float(std::uint64_t frame, std::uint16_t channel)>;

// A sine of `hz` at `amplitude` on every channel, for a device of `sample_rate`.
AudioSignal sine_signal(double hz, float amplitude, std::uint32_t sample_rate);

struct FakeAudioDevice {
  AudioStreamFormat format{.sample_rate = 48000, .channel_mask = 0, .channels = 2, .bits_per_sample = 16,
                           .is_float = false};
  std::uint32_t packet_frames = 480;
  AudioSignal signal;  // none: silence
  // Paced: a packet becomes readable once its last frame's time has come. Not paced: every read gets
  // the next packet at once (until `total_frames`).
  bool paced = true;
  std::optional<std::uint64_t> total_frames;  // the device goes quiet after this many frames
  bool flag_silent = false;                   // packets carry the silence flag
  bool hand_no_data = false;                  // packets come without bytes
  // The device's capture times wobble by this much, alternately late and early, as a sound server's
  // latency reports do between its timing updates.
  std::chrono::milliseconds stamp_jitter{0};
  std::chrono::milliseconds open_delay{0};
  std::optional<AudioOpenError> open_error;
  std::optional<std::string> start_error;
  std::optional<std::uint64_t> fail_after_packets;  // reads fail once this many packets were handed over
  std::string read_error = "The device was removed.";
};

class FakeAudioCapture final : public AudioCapture {
 public:
  FakeAudioCapture();

  // Takes effect for streams opened afterwards.
  void set_device(AudioEndpoint endpoint, FakeAudioDevice device);
  // The speakers play a tone (the playback device's signal) for streams opened afterwards.
  void play_tone(double hz, float amplitude);

  // Packets handed to readers so far, over every stream.
  std::uint64_t packets_handed() const { return packets_handed_.load(); }
  int streams_open() const { return streams_open_.load(); }

  std::expected<std::unique_ptr<AudioCaptureStream>, AudioOpenError> open(AudioEndpoint endpoint) override;

 private:
  mutable std::mutex mutex_;
  FakeAudioDevice devices_[2];
  std::atomic<std::uint64_t> packets_handed_{0};
  std::atomic<int> streams_open_{0};
};

}  // namespace tovenix::platform::fake
