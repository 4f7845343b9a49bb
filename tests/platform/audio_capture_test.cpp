// The audio capture's behaviour, the same for the in-memory sound system and the PulseAudio backend.
// The PulseAudio cases need the sound server of scripts/desktop: a null output that is the default (what
// the test plays reaches its monitor) and a null input as the default microphone (silence).

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/fake/fake_audio_capture.h"
#include "platform/linux/pulse_audio_capture.h"
#include "support/test_desktop.h"

namespace tovenix::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both backends offer the same members (kName, available, service, play_tone), which is all the
// typed tests rely on. A further backend needs these and an entry in Backends.
struct FakeBackend {
  static constexpr const char* kName = "Fake";
  static bool available() { return true; }
  fake::FakeAudioCapture capture;
  AudioCapture& service() { return capture; }
  void play_tone(double hz) { capture.play_tone(hz, 0.5f); }
};

// Plays a tone into the default output from a thread of its own, as another program would.
class TonePlayer {
 public:
  // The thread starts in the initialiser and reads stop_ at once, so thread_ has to stay declared
  // after stop_.
  explicit TonePlayer(double hz) : thread_([this, hz] { play(hz); }) {}
  // The player looks at the flag between chunks, so the join waits for the write in progress to
  // return.
  ~TonePlayer() {
    stop_ = true;
    thread_.join();
  }

 private:
  void play(double hz) {
    const pa_sample_spec spec{.format = PA_SAMPLE_S16LE, .rate = 48000, .channels = 2};
    int error = 0;
    pa_simple* out = pa_simple_new(nullptr, "tone", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, nullptr, &error);
    // Without a connection the thread ends silently; the test then notices that the tone is
    // missing.
    if (!out) return;
    // 480 stereo frames, 10 ms at 48000 Hz, with left and right interleaved.
    std::vector<std::int16_t> chunk(480 * 2);
    std::uint64_t frame = 0;
    while (!stop_) {
      // The frame count runs on across chunks, so the sine continues without a jump at each
      // border. At 1000 Hz a period is 48 frames, and frame 12 is the peak: 0.5 * 32767, rounded
      // to 16384.
      for (std::size_t f = 0; f < 480; ++f, ++frame) {
        const double v = 0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(frame) / 48000.0);
        chunk[2 * f] = chunk[2 * f + 1] = static_cast<std::int16_t>(std::lround(v * 32767));
      }
      // The write blocks while the server's buffer is full, which paces the loop to playback
      // speed.
      if (pa_simple_write(out, chunk.data(), chunk.size() * sizeof(std::int16_t), &error) < 0) break;
    }
    pa_simple_free(out);
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The player is declared after the capture and so is destroyed first: the tone stops before the
// capture goes away.
struct PulseBackend {
  static constexpr const char* kName = "Pulse";
  static bool available() { return testing::in_test_desktop(); }
  std::unique_ptr<AudioCapture> capture = linux::make_pulse_audio_capture();
  std::unique_ptr<TonePlayer> player;
  AudioCapture& service() { return *capture; }
  void play_tone(double hz) { player = std::make_unique<TonePlayer>(hz); }
};

// GoogleTest asks this for each type's name, so the suites end in Fake and Pulse instead of 0 and
// 1.
struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

// Channel 0 of every packet, as floats in [-1, 1].
struct Recorded {
  std::vector<float> samples;
  std::uint32_t rate = 0;
  int packets = 0;
  bool all_had_times = true;
  // Cleared by a packet stamped later than the moment it is read. Packets without a time leave it
  // alone, so it also stays true when none had one.
  bool times_in_the_past = true;
};

// Puts the bytes together lowest first, then scales by the format: the 16-bit bytes 00 40 make
// 0x4000, which is 16384 / 32768 = 0.5. It handles 32-bit floats and 16- or 32-bit integers, the
// formats that FormatsAreOnesTheRecordingCanRead admits.
float sample_at(const std::uint8_t* p, const AudioStreamFormat& format) {
  std::uint32_t v = 0;
  for (unsigned b = 0; b < format.bits_per_sample / 8u; ++b) v |= std::uint32_t{p[b]} << (8 * b);
  if (format.is_float) return std::bit_cast<float>(v);
  if (format.bits_per_sample == 16) return static_cast<std::int16_t>(v) / 32768.0f;
  return static_cast<float>(static_cast<std::int32_t>(v) / 2147483648.0);
}

// Reads `stream` until it delivered `seconds` of sound or the time limit passed.
Recorded record(AudioCaptureStream& stream, double seconds) {
  const AudioStreamFormat& format = stream.format();
  // Bytes per frame over all channels: stereo floats take 8, so channel 0 of frame f starts at f *
  // 8.
  const std::size_t block = std::size_t{format.channels} * (format.bits_per_sample / 8u);
  Recorded out;
  out.rate = format.sample_rate;
  const auto give_up = Clock::now() + 10s;
  // One sample is kept per frame, so the count divided by the rate is the time recorded. The last
  // packet may overshoot the goal, and the time limit may leave it short, which is why callers
  // check the size.
  while (out.samples.size() < seconds * format.sample_rate && Clock::now() < give_up) {
    auto read = stream.read_packet([&](const AudioPacketView& view) {
      ++out.packets;
      if (!view.captured_at) out.all_had_times = false;
      else if (*view.captured_at > Clock::now()) out.times_in_the_past = false;
      // Silent or empty packets add zeros for their frames, so the recording keeps its true
      // length.
      for (std::uint32_t f = 0; f < view.frames; ++f)
        out.samples.push_back(view.bytes.empty() || view.silent ? 0.0f : sample_at(view.bytes.data() + f * block, format));
    });
    // An error ends the recording with what was gathered so far. A false result means nothing was
    // waiting, so the loop sleeps briefly instead of spinning; after a packet it reads again at
    // once.
    EXPECT_TRUE(read.has_value()) << read.error();
    if (!read) break;
    if (!*read) std::this_thread::sleep_for(2ms);
  }
  return out;
}

// Power of `hz` in the samples (Goertzel), per sample.
double power_at(const std::vector<float>& samples, std::uint32_t rate, double hz) {
  // The phase step per sample: 1000 Hz at 48000 is about 0.131 radians.
  const double w = 2 * std::numbers::pi * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : samples) {
    const double s = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // Dividing by the squared count makes the result independent of length: a sine of amplitude A
  // gives A * A / 4 over whole periods, so 0.5 gives 0.0625. The samples must not be empty, or
  // this divides zero by zero.
  return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (static_cast<double>(samples.size()) * samples.size());
}

template <class Backend>
class AudioCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, and it returns before the backend
    // is built, so no backend is created where its server is absent.
    if (!Backend::available()) GTEST_SKIP() << "needs the sound server of scripts/desktop";
    backend_ = std::make_unique<Backend>();
  }
  AudioCapture& capture() { return backend_->service(); }
  // Gives null when opening fails, so callers have to check the pointer. A failed start marks the
  // test as failed but still hands back the stream.
  std::unique_ptr<AudioCaptureStream> open_started(AudioEndpoint endpoint) {
    auto stream = capture().open(endpoint);
    EXPECT_TRUE(stream.has_value()) << (stream ? "" : stream.error().detail);
    if (!stream) return nullptr;
    auto started = (*stream)->start();
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error());
    return std::move(*stream);
  }
  std::unique_ptr<Backend> backend_;
};

using Backends = ::testing::Types<FakeBackend, PulseBackend>;
TYPED_TEST_SUITE(AudioCaptureTest, Backends, BackendNames);

TYPED_TEST(AudioCaptureTest, WhatTheSpeakersPlayIsHeardInTheSystemSoundAndNotInTheMicrophone) {
  this->backend_->play_tone(1000);
  auto speakers = this->open_started(AudioEndpoint::Playback);
  auto microphone = this->open_started(AudioEndpoint::Recording);
  ASSERT_TRUE(speakers && microphone);

  Recorded heard = record(*speakers, 1.0);
  // Half a second is enough, because only the last quarter second is judged; this check also keeps
  // the iterator arithmetic below within the samples.
  ASSERT_GE(heard.samples.size(), heard.rate / 2);
  // The server starts the monitor with what was buffered before the tone reached it; judge the rest.
  std::vector<float> tail(heard.samples.end() - heard.rate / 4, heard.samples.end());
  const double tone = power_at(tail, heard.rate, 1000);
  // The tone's amplitude of 0.5 should give about 0.0625; the bound of 0.01 corresponds to an
  // amplitude of 0.2.
  EXPECT_GT(tone, 0.01) << "the tone is missing";
  // A hundredfold power is tenfold amplitude. The compared frequencies all complete whole periods
  // in a quarter second, as the tone does, so a clean tone leaks next to nothing into them.
  for (double other : {500.0, 1500.0, 3000.0}) EXPECT_GT(tone, 100 * power_at(tail, heard.rate, other)) << other;
  EXPECT_TRUE(heard.times_in_the_past);

  Recorded quiet = record(*microphone, 0.25);
  ASSERT_GE(quiet.samples.size(), quiet.rate / 8);
  // This bound corresponds to an amplitude of 0.002, far below the tone that is playing meanwhile.
  EXPECT_LT(power_at(quiet.samples, quiet.rate, 1000), 1e-6);
  speakers->stop();
  microphone->stop();
}

TYPED_TEST(AudioCaptureTest, FormatsAreOnesTheRecordingCanRead) {
  for (AudioEndpoint endpoint : {AudioEndpoint::Playback, AudioEndpoint::Recording}) {
    auto stream = this->capture().open(endpoint);
    ASSERT_TRUE(stream.has_value()) << stream.error().detail;
    const AudioStreamFormat& format = (*stream)->format();
    EXPECT_GT(format.sample_rate, 0u);
    EXPECT_GE(format.channels, 1);
    EXPECT_TRUE(format.is_float ? format.bits_per_sample == 32
                                : format.bits_per_sample == 16 || format.bits_per_sample == 32);
    // The mask may name fewer speakers than there are channels, even none, but never more.
    EXPECT_LE(std::popcount(format.channel_mask), format.channels);
  }
}

TYPED_TEST(AudioCaptureTest, NothingIsReadBeforeTheStartAndStoppingTwiceIsHarmless) {
  auto stream = this->capture().open(AudioEndpoint::Playback);
  ASSERT_TRUE(stream.has_value());
  const auto before = Clock::now();
  auto read = (*stream)->read_packet([](const AudioPacketView&) { ADD_FAILURE() << "a packet before the start"; });
  EXPECT_LT(Clock::now() - before, 1s) << "a read waited for sound";
  // Before the start, an error and an empty read are both accepted; only a delivered packet or a
  // long wait fails.
  if (read) {
    EXPECT_FALSE(*read);
  }
  ASSERT_TRUE((*stream)->start().has_value());
  (*stream)->stop();
  (*stream)->stop();
}

// Making the capture with a dead address is not where the failure is expected: open has to report
// it, with a detail text and within four seconds.
TEST(PulseAudioCapture, AnUnreachableServerIsReportedAsUnavailable) {
  auto capture = linux::make_pulse_audio_capture("unix:/nonexistent/tovenix-no-server");
  const auto before = Clock::now();
  auto stream = capture->open(AudioEndpoint::Recording);
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error().step, AudioOpenStep::Unavailable);
  EXPECT_FALSE(stream.error().detail.empty());
  EXPECT_LT(Clock::now() - before, 4s);
}

// With no input device the server offers an output's monitor as the default input; that is no microphone.
TEST(PulseAudioDesktop, AMonitorAsTheDefaultInputIsNoMicrophone) {
  if (!testing::in_test_desktop()) GTEST_SKIP() << "needs the sound server of scripts/desktop";
  // This changes the default for the whole sound server, not just for this test.
  ASSERT_EQ(std::system("pactl set-default-source desktop_speakers.monitor"), 0);
  auto capture = linux::make_pulse_audio_capture();
  auto stream = capture->open(AudioEndpoint::Recording);
  // Restored before the result is asserted: a failing ASSERT leaves the test at once, and later
  // tests would find the monitor as their microphone.
  EXPECT_EQ(std::system("pactl set-default-source desktop_microphone"), 0);
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error().step, AudioOpenStep::NoDevice);
  // Uses the same capture object, so the default input has to be looked up afresh at each open and
  // not remembered from the refusal.
  EXPECT_TRUE(capture->open(AudioEndpoint::Recording).has_value()) << "the real input is a microphone again";
}

}  // namespace
}  // namespace tovenix::platform
