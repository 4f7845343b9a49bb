#pragma once
// One sound source of a recording, system sound or the microphone. Its capture thread reads the
// platform's audio capture, converts every packet to the recording's PCM form (48,000 Hz, two channels,
// signed 16-bit), stamps it on the recording clock and offers it to the compositor's mixer through a
// bounded channel. The thread never blocks on the channel: a full channel drops the packet (counted), and
// a channel whose receiving end is gone ends the thread normally.
//
// How the session uses it:
//   AudioChannel channel = make_audio_channel();
//   auto handle = start_audio_source(capture, AudioSourceKind::SystemSound, std::move(channel.sender), clock);
//   // the compositor thread gets channel.receiver and pumps the mixer with channel.receiver.input()
//   handle->set_paused(true / false);          // pause, resume
//   handle->raise_epoch();                     // retake
//   handle->failure();                         // has the running thread failed?
//   AudioSourceResult end = stop_audio_source(*handle);

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "platform/audio_capture.h"
#include "record/audio_mixer.h"
#include "record/pcm_packet.h"
#include "record/recorder_state.h"

namespace tovenix::record {

enum class AudioSourceKind : std::uint8_t { SystemSound = 0, Microphone = 1 };

// "System audio" or "Microphone": the words every message of the source starts with.
std::string_view audio_source_label(AudioSourceKind kind);

// The sentence for a source that could not be opened, by the step that failed.
std::string describe_audio_open_error(AudioSourceKind kind, const platform::AudioOpenError& error);

// Why a source did not start: the text the user and the log read, and its cause as a short code for the
// operations log, whose sanitiser keeps such codes but reduces the text to a kind.
struct AudioStartFailure {
  std::string_view cause;  // "no-sound-server", "no-device", "device-format", "device-open", ...
  std::string text;
};

// The cause code of a device that could not be opened.
std::string_view audio_open_cause(platform::AudioOpenStep step);

inline constexpr std::size_t kAudioChannelCapacity = 128;
// How long the start waits for the thread's first report before giving up on the source.
inline constexpr std::chrono::milliseconds kAudioStartWait{5000};

// The recording clock (record/recorder_state.h) maps a steady-clock instant to recorded time, paused
// stretches left out.
using AudioClock = RecordingClock;

// The cells one source shares between the session, its capture thread and the compositor's mixer.
struct AudioSourceCells {
  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
  // Raised by a retake; packets carry the value current when they were read, and the mixer drops older ones.
  std::atomic<std::uint64_t> epoch{0};
  std::atomic<bool> receiver_gone{false};
  PcmQueue queue{kAudioChannelCapacity};
  std::mutex failure_mutex;
  std::optional<std::string> failure;  // why a running thread ended, once it has
};

enum class PcmOffer : std::uint8_t { Accepted, Full, Closed };

// The capture thread's end of the channel.
class AudioPacketSender {
 public:
  AudioPacketSender() = default;
  explicit AudioPacketSender(std::shared_ptr<AudioSourceCells> cells) : cells_(std::move(cells)) {}
  PcmOffer offer(PcmPacket packet) const;
  const std::shared_ptr<AudioSourceCells>& cells() const { return cells_; }

 private:
  std::shared_ptr<AudioSourceCells> cells_;
};

// The compositor's end. Dropping it closes the channel: the capture thread then ends at its next packet.
class AudioPacketReceiver {
 public:
  AudioPacketReceiver() = default;
  explicit AudioPacketReceiver(std::shared_ptr<AudioSourceCells> cells) : cells_(std::move(cells)) {}
  AudioPacketReceiver(AudioPacketReceiver&& other) noexcept = default;
  AudioPacketReceiver& operator=(AudioPacketReceiver&& other) noexcept;
  ~AudioPacketReceiver() { close(); }

  // The mixer's view of the source: its queue and its retake epoch, valid while this receiver lives.
  AudioInput input() const;
  explicit operator bool() const { return cells_ != nullptr; }

 private:
  void close();
  std::shared_ptr<AudioSourceCells> cells_;
};

struct AudioChannel {
  AudioPacketSender sender;
  AudioPacketReceiver receiver;
};

// A fresh channel of kAudioChannelCapacity packets with the cells of one source.
AudioChannel make_audio_channel();

// How a capture thread ended well: packets queued, packets dropped on a full channel, device frames read
// (paused stretches included).
struct AudioSourceCounts {
  std::uint64_t packets_queued = 0;
  std::uint64_t packets_dropped = 0;
  std::uint64_t input_frames = 0;
  bool operator==(const AudioSourceCounts&) const = default;
};

// The counts, or the text of the failure that ended the thread.
using AudioSourceResult = Result<AudioSourceCounts>;

// The session's hold on one running source.
class AudioSourceHandle {
 public:
  AudioSourceHandle(AudioSourceHandle&&) noexcept = default;
  AudioSourceHandle& operator=(AudioSourceHandle&&) noexcept;
  // A handle dropped without stop_audio_source still stops and joins its thread.
  ~AudioSourceHandle();

  AudioSourceKind kind() const { return kind_; }
  // While paused, packets are still read and converted but none is queued.
  void set_paused(bool paused);
  // A retake: the thread starts its conversion afresh, and packets of the earlier take are dropped.
  void raise_epoch();
  std::uint64_t epoch() const;
  // The text of a failure that ended the running thread, if one has.
  std::optional<std::string> failure() const;

 private:
  friend std::expected<AudioSourceHandle, AudioStartFailure> start_audio_source(platform::AudioCapture&,
                                                                                AudioSourceKind, AudioPacketSender,
                                                                                AudioClock, std::chrono::milliseconds);
  friend AudioSourceResult stop_audio_source(AudioSourceHandle&);
  AudioSourceHandle(AudioSourceKind kind, std::shared_ptr<AudioSourceCells> cells, std::thread thread,
                    std::future<AudioSourceResult> result);

  AudioSourceKind kind_ = AudioSourceKind::SystemSound;
  std::shared_ptr<AudioSourceCells> cells_;
  std::thread thread_;
  std::future<AudioSourceResult> result_;
};

// Starts the capture thread of `kind` on the default device and waits up to `reply_wait` for it to report.
// Fails with the thread's start-up failure, or "{label} did not start in time." (the thread is then told
// to stop and joined). `capture` must outlive the handle.
std::expected<AudioSourceHandle, AudioStartFailure> start_audio_source(
    platform::AudioCapture& capture, AudioSourceKind kind, AudioPacketSender sender, AudioClock clock,
    std::chrono::milliseconds reply_wait = kAudioStartWait);

// Tells the thread to stop and joins it. The failure slot's text wins; then "Audio capture stopped
// unexpectedly." when the thread ended abnormally; else the thread's own result. Called again it returns
// the failure slot's text or zero counts.
AudioSourceResult stop_audio_source(AudioSourceHandle& handle);

}  // namespace tovenix::record
