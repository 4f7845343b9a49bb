// A recording's system sound over the real sound server of scripts/desktop: a tone played into the
// default output arrives in the mixer's queue as 48 kHz stereo, stamped on the recording clock.

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/linux/pulse_audio_capture.h"
#include "record/audio_source.h"
#include "record/packet_stamper.h"
#include "support/test_desktop.h"

namespace tovenix::record {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Plays a 1 kHz tone into the default output, as another program would, until destroyed.
class TonePlayer {
 public:
  TonePlayer() : thread_([this] { play(); }) {}
  ~TonePlayer() {
    stop_ = true;
    thread_.join();
  }

 private:
  void play() {
    const pa_sample_spec spec{.format = PA_SAMPLE_S16LE, .rate = 44100, .channels = 2};
    pa_simple* out = pa_simple_new(nullptr, "tone", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, nullptr, nullptr);
    if (!out) return;
    std::vector<std::int16_t> chunk(441 * 2);
    for (std::uint64_t frame = 0; !stop_;) {
      for (std::size_t f = 0; f < 441; ++f, ++frame)
        chunk[2 * f] = chunk[2 * f + 1] = static_cast<std::int16_t>(
            std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(frame) / 44100)));
      if (pa_simple_write(out, chunk.data(), chunk.size() * 2, nullptr) < 0) break;
    }
    pa_simple_free(out);
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(AudioSourceDesktop, TheSpeakersToneReachesTheMixerAt48kHzOnTheRecordingClock) {
  if (!tovenix::testing::in_test_desktop()) GTEST_SKIP() << "needs the sound server of scripts/desktop";
  TonePlayer tone;
  auto capture = platform::linux::make_pulse_audio_capture();
  AudioChannel channel = make_audio_channel();
  const auto origin = Clock::now();
  auto handle = start_audio_source(*capture, AudioSourceKind::SystemSound, std::move(channel.sender),
                                   [origin](Clock::time_point at) {
                                     return MediaTime::from_duration(at - origin);
                                   });
  ASSERT_TRUE(handle.has_value()) << handle.error().text;

  std::vector<double> left;
  double first_ms = -1, last_ms = -1;
  const auto give_up = Clock::now() + 10s;
  while (left.size() < 48000 && Clock::now() < give_up) {
    auto packet = channel.receiver.input().queue->try_pop();
    if (!packet) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (first_ms < 0) first_ms = packet->time.ms();
    EXPECT_GE(packet->time.ms(), last_ms) << "packet times go forward";
    last_ms = packet->time.ms();
    for (std::size_t s = 0; s + 3 < packet->bytes.size(); s += 4)
      left.push_back(static_cast<std::int16_t>(packet->bytes[s] | packet->bytes[s + 1] << 8) / 32767.0);
  }
  const auto elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - origin).count();
  ASSERT_GE(left.size(), 48000u) << "a second of sound did not arrive";
  EXPECT_GE(first_ms, 0.0);
  // A stamp is the counted samples plus the device's average delay, which may stand up to one step
  // away from the latest report; so the last packet may seem a few milliseconds younger than now.
  EXPECT_LE(last_ms, elapsed_ms + kStampStep.ms());
  // The last quarter second holds the tone at about half scale (16000 / 32767).
  const std::size_t n = 12000;
  double i_sum = 0, q_sum = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double x = left[left.size() - n + k];
    i_sum += x * std::cos(2 * std::numbers::pi * 1000 * k / 48000.0);
    q_sum += x * std::sin(2 * std::numbers::pi * 1000 * k / 48000.0);
  }
  EXPECT_NEAR(2 * std::hypot(i_sum, q_sum) / n, 16000.0 / 32767, 0.05);

  AudioSourceResult end = stop_audio_source(*handle);
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_GT(end->packets_queued, 0u);
}

}  // namespace
}  // namespace tovenix::record
