#pragma once
// Reading the sound the computer plays and the sound of the default microphone. A stream always follows
// the desktop's current default device of its kind; it names no particular device. Streams are polled:
// one thread reads one stream, and nothing in a stream waits for sound to arrive.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"

namespace tovenix::platform {

enum class AudioEndpoint : std::uint8_t {
  Playback,   // what the default output device plays
  Recording,  // the default input device (the microphone)
};

// The samples a stream delivers, as the device has them. The channel mask follows the WAVE convention
// (bit 0 front left, 1 front right, 2 front centre, 3 low frequency, 4 back left, 5 back right, 6 front left
// of centre, 7 front right of centre, 8 back centre, 9 side left, 10 side right, ...): the set bits, lowest
// first, name channels 0, 1, 2 ...; channels past the last set bit have no speaker position. 0: no mask.
struct AudioStreamFormat {
  std::uint32_t sample_rate = 0;
  std::uint32_t channel_mask = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits_per_sample = 0;
  bool is_float = false;
  bool operator==(const AudioStreamFormat&) const = default;
};

// Why a stream could not be opened; the caller words the message around `detail` (the system's own
// text, with its code in parentheses where it has one).
enum class AudioOpenStep : std::uint8_t {
  Unavailable,  // the sound server or the device could not be reached
  NoDevice,     // there is no default device of the kind
  Format,       // the device's format could not be read
  Open,         // the stream could not be opened
  Attach,       // the stream opened but delivers nothing to read
};

struct AudioOpenError {
  AudioOpenStep step = AudioOpenStep::Unavailable;
  std::string detail;
};

// One packet, valid only during the call that hands it over. `bytes` holds `frames` frames in the stream's
// format; it is empty when the system handed over no data for them (they count as silence), and
// `silent` says the system marked them as silence whatever the bytes hold.
struct AudioPacketView {
  std::span<const std::uint8_t> bytes;
  std::uint32_t frames = 0;
  bool silent = false;
  // When the first frame was captured, on the steady clock, when the system says; otherwise unknown.
  std::optional<std::chrono::steady_clock::time_point> captured_at;
};

class AudioCaptureStream {
 public:
  virtual ~AudioCaptureStream() = default;
  virtual const AudioStreamFormat& format() const = 0;
  // Starts delivering packets; the error is the system's text.
  virtual Status start() = 0;
  // Hands the oldest waiting packet to `use` and returns true, or returns false at once when none is
  // waiting. The error is the system's text; the stream is unusable after it.
  virtual Result<bool> read_packet(const std::function<void(const AudioPacketView&)>& use) = 0;
  // Waits until a packet may be waiting, or until `most` has passed, whichever comes first. A reader
  // that found nothing waits here rather than asking again and again.
  virtual void wait_for_packet(std::chrono::milliseconds most) = 0;
  // Stops delivering; safe to call more than once.
  virtual void stop() = 0;
};

class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  // Opens the current default device of `endpoint`. The stream belongs to the thread that reads it.
  virtual std::expected<std::unique_ptr<AudioCaptureStream>, AudioOpenError> open(AudioEndpoint endpoint) = 0;
};

}  // namespace tovenix::platform
