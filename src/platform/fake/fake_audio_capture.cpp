/*
 * Plays the part of a sound device by computing its samples on demand. Opening an endpoint copies
 * the device's settings into a new stream, so each stream runs on its own copy and keeps its own
 * position. After start, a reader alternates between waiting and reading: a read makes the next
 * packet from the signal, passes it to the callback and moves the position on. The streams share
 * two atomic counters with the sound system that opened them, which must therefore outlive them.
 */
#include "platform/fake/fake_audio_capture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace tovenix::platform::fake {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps one sample to [-1, 1] and appends it in the device's format. In 16 bits, -0.5 scales to
// -16383.5, rounds away from zero to -16384 (0xC000) and is stored as the bytes 00 C0.
void put_sample(float value, const AudioStreamFormat& format, std::vector<std::uint8_t>& out) {
  const float v = std::clamp(value, -1.0f, 1.0f);
  std::uint32_t bits = 0;
  if (format.is_float)
    bits = std::bit_cast<std::uint32_t>(v);
  else if (format.bits_per_sample == 16)
    bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
  else
    bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(static_cast<double>(v) * 2147483647.0)));
  // The low byte goes first.
  for (unsigned b = 0; b < format.bits_per_sample / 8u; ++b) out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
}

class FakeStream final : public AudioCaptureStream {
 public:
  FakeStream(FakeAudioDevice device, std::atomic<std::uint64_t>& handed, std::atomic<int>& open)
      : device_(std::move(device)), handed_(handed), open_(open) {
    open_.fetch_add(1);
  }
  ~FakeStream() override { open_.fetch_sub(1); }

  const AudioStreamFormat& format() const override { return device_.format; }

  Status start() override {
    if (device_.start_error) return fail(*device_.start_error);
    started_ = true;
    start_ = Clock::now();
    return {};
  }

  Result<bool> read_packet(const std::function<void(const AudioPacketView&)>& use) override {
    if (!started_) return false;
    // Checked before anything else is worked out; packets_ no longer grows after this, so every
    // further read of the started stream fails as well. A limit of 0 fails the first read.
    if (device_.fail_after_packets && packets_ >= *device_.fail_after_packets) return fail(device_.read_error);
    std::uint64_t frames = device_.packet_frames;
    // The last packet is cut to what is left: 1000 frames in packets of 480 come as 480, 480 and
    // 40, then nothing. The inner min keeps the unsigned subtraction from wrapping below zero.
    if (device_.total_frames) frames = std::min<std::uint64_t>(frames, *device_.total_frames - std::min(*device_.total_frames, next_frame_));
    if (frames == 0 || !due(frames)) return false;

    // The buffer is reused for each packet, so its bytes hold only until the next one is made.
    bytes_.clear();
    if (!device_.hand_no_data) fill(frames);
    const auto captured = frame_time(next_frame_);
    // Even packets are stamped early and odd ones late. With 480 frames at 48000 Hz and a jitter
    // of 5 ms, packet 0 is stamped 5 ms before the start and packet 1 at 15 ms instead of 10.
    const auto jitter = packets_ % 2 ? device_.stamp_jitter : -device_.stamp_jitter;
    use(AudioPacketView{.bytes = bytes_,
                        .frames = static_cast<std::uint32_t>(frames),
                        .silent = device_.flag_silent,
                        .captured_at = captured + jitter});
    // The position moves only after the packet is filled and stamped, since both use next_frame_
    // as the packet's first frame.
    next_frame_ += frames;
    ++packets_;
    handed_.fetch_add(1);
    return true;
  }

  // Sleeps until the next packet is due, as a device hands packets over when it has them; a stream
  // with nothing more to come sleeps briefly, as before asking again.
  void wait_for_packet(std::chrono::milliseconds most) override {
    const auto now = Clock::now();
    // This short sleep also serves streams that are not started or not paced, and a packet that is
    // already due.
    auto until = now + std::min(most, std::chrono::milliseconds(2));
    if (started_ && device_.paced && device_.packet_frames > 0) {
      const auto due_at = frame_time(next_frame_ + device_.packet_frames);
      if (due_at > now) until = std::min(due_at, now + most);
    }
    std::this_thread::sleep_until(until);
  }

  // Reads answer false from here on, without an error, unless the stream is started again.
  void stop() override { started_ = false; }

 private:
  // When the device captured frame `frame` of its stream.
  Clock::time_point frame_time(std::uint64_t frame) const {
    // Counted from the start rather than added up packet by packet, so rounding does not build up:
    // frame 480 at 48000 Hz lies 10 ms after start_.
    return start_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(frame) / device_.format.sample_rate));
  }

  // A paced device hands a packet over once its last frame has been captured.
  bool due(std::uint64_t frames) const { return !device_.paced || Clock::now() >= frame_time(next_frame_ + frames); }

  // Channels are interleaved within each frame. The signal gets the frame's number in the whole
  // stream, so a tone runs on smoothly from one packet to the next.
  void fill(std::uint64_t frames) {
    for (std::uint64_t f = 0; f < frames; ++f)
      for (std::uint16_t c = 0; c < device_.format.channels; ++c)
        put_sample(device_.signal ? device_.signal(next_frame_ + f, c) : 0.0f, device_.format, bytes_);
  }

  FakeAudioDevice device_;
  std::atomic<std::uint64_t>& handed_;
  std::atomic<int>& open_;
  bool started_ = false;
  Clock::time_point start_;
  std::uint64_t next_frame_ = 0;
  std::uint64_t packets_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

// The channel is ignored. At 1000 Hz and a rate of 48000, frame 12 is a quarter of a period in and
// gives the full amplitude.
AudioSignal sine_signal(double hz, float amplitude, std::uint32_t sample_rate) {
  return [hz, amplitude, sample_rate](std::uint64_t frame, std::uint16_t) {
    const double t = static_cast<double>(frame) / sample_rate;
    return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * t));
  };
}

FakeAudioCapture::FakeAudioCapture() = default;

void FakeAudioCapture::set_device(AudioEndpoint endpoint, FakeAudioDevice device) {
  std::lock_guard lock(mutex_);
  // The endpoint's value is the index, so it must be 0 or 1.
  devices_[static_cast<int>(endpoint)] = std::move(device);
}

void FakeAudioCapture::play_tone(double hz, float amplitude) {
  std::lock_guard lock(mutex_);
  FakeAudioDevice& speakers = devices_[static_cast<int>(AudioEndpoint::Playback)];
  // The tone is built for the rate the device has now; a later set_device replaces the signal
  // along with the rest.
  speakers.signal = sine_signal(hz, amplitude, speakers.format.sample_rate);
}

std::expected<std::unique_ptr<AudioCaptureStream>, AudioOpenError> FakeAudioCapture::open(AudioEndpoint endpoint) {
  FakeAudioDevice device;
  {
    std::lock_guard lock(mutex_);
    device = devices_[static_cast<int>(endpoint)];
  }
  // The mutex is already free here, so a slow open does not hold up set_device or another open.
  // The delay passes before an error is reported too.
  if (device.open_delay.count() > 0) std::this_thread::sleep_for(device.open_delay);
  if (device.open_error) return std::unexpected(*device.open_error);
  return std::make_unique<FakeStream>(std::move(device), packets_handed_, streams_open_);
}

}  // namespace tovenix::platform::fake
