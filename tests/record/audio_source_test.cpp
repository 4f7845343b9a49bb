// A recording's sound source on the in-memory sound system: start-up failures, packets on the
// recording clock, pause, retake, a full or closed channel, a device failing mid-way, and the stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/fake/fake_audio_capture.h"
#include "record/audio_source.h"
#include "record/packet_stamper.h"
#include "record/mp4_writer.h"

namespace tovenix::record {
namespace {

using namespace std::chrono_literals;
using platform::AudioEndpoint;
using platform::AudioOpenError;
using platform::AudioOpenStep;
using platform::fake::FakeAudioCapture;
using platform::fake::FakeAudioDevice;
using Clock = std::chrono::steady_clock;

// Waits up to 10 s for `done`: generous, since a loaded machine may schedule the capture thread late.
template <class Done>
bool eventually(Done done) {
  const auto give_up = Clock::now() + 10s;
  while (!done()) {
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class AudioSourceTest : public ::testing::Test {
 protected:
  // Recording time: milliseconds since the test began.
  AudioClock clock() {
    return [origin = origin_](Clock::time_point at) {
      return MediaTime::from_duration(at - origin);
    };
  }
  std::expected<AudioSourceHandle, AudioStartFailure> start(AudioSourceKind kind,
                                                            std::chrono::milliseconds wait = kAudioStartWait) {
    channel_ = make_audio_channel();
    return start_audio_source(capture_, kind, std::move(channel_.sender), clock(), wait);
  }
  std::vector<PcmPacket> take_packets(std::size_t at_least) {
    std::vector<PcmPacket> packets;
    EXPECT_TRUE(eventually([&] {
      while (auto p = channel_.receiver.input().queue->try_pop()) packets.push_back(std::move(*p));
      return packets.size() >= at_least;
    })) << "only " << packets.size() << " packets arrived";
    return packets;
  }

  Clock::time_point origin_ = Clock::now();
  FakeAudioCapture capture_;
  AudioChannel channel_;
};

TEST_F(AudioSourceTest, StartUpFailuresAreWordedByStepAndLeaveNothingOpen) {
  struct Case {
    AudioSourceKind kind;
    FakeAudioDevice device;
    const char* error;
    const char* cause;
  };
  auto failing_open = [](AudioOpenStep step) {
    FakeAudioDevice d;
    d.open_error = AudioOpenError{step, "No such entity (5)"};
    return d;
  };
  FakeAudioDevice bad_start;
  bad_start.start_error = "Access denied (1)";
  FakeAudioDevice bad_format;
  bad_format.format.bits_per_sample = 24;
  const Case cases[] = {
      {AudioSourceKind::SystemSound, failing_open(AudioOpenStep::Unavailable),
       "System audio is unavailable: No such entity (5)", "no-sound-server"},
      {AudioSourceKind::SystemSound, failing_open(AudioOpenStep::NoDevice),
       "System audio is unavailable: no playback device (No such entity (5)).", "no-device"},
      {AudioSourceKind::Microphone, failing_open(AudioOpenStep::NoDevice),
       "Microphone is unavailable: no recording device (No such entity (5)).", "no-device"},
      {AudioSourceKind::Microphone, failing_open(AudioOpenStep::Format),
       "Microphone could not read the device format: No such entity (5)", "device-format"},
      {AudioSourceKind::Microphone, failing_open(AudioOpenStep::Open),
       "Microphone could not open the device: No such entity (5)", "device-open"},
      {AudioSourceKind::Microphone, failing_open(AudioOpenStep::Attach),
       "Microphone could not attach capture: No such entity (5)", "device-attach"},
      {AudioSourceKind::SystemSound, bad_start, "System audio could not start: Access denied (1)", "device-start"},
      {AudioSourceKind::SystemSound, bad_format,
       "System audio uses an unsupported sample size (24-bit, float=false).", "device-format"},
  };
  for (const Case& c : cases) {
    capture_.set_device(c.kind == AudioSourceKind::SystemSound ? AudioEndpoint::Playback : AudioEndpoint::Recording,
                        c.device);
    auto handle = start(c.kind);
    ASSERT_FALSE(handle.has_value()) << c.error;
    EXPECT_EQ(handle.error().text, c.error);
    EXPECT_EQ(handle.error().cause, c.cause) << c.error;
    EXPECT_EQ(capture_.streams_open(), 0) << c.error;
  }
}

TEST_F(AudioSourceTest, ASourceThatDoesNotAnswerInTimeIsGivenUp) {
  FakeAudioDevice slow;
  slow.open_delay = 300ms;
  capture_.set_device(AudioEndpoint::Recording, slow);
  auto handle = start(AudioSourceKind::Microphone, 20ms);
  ASSERT_FALSE(handle.has_value());
  EXPECT_EQ(handle.error().text, "Microphone did not start in time.");
  EXPECT_EQ(capture_.streams_open(), 0);  // the thread was joined
}

TEST_F(AudioSourceTest, PacketsCarryTheToneAtRecordingRateStampedWithTheDevicesTime) {
  FakeAudioDevice speakers;
  speakers.format = {.sample_rate = 44100, .channel_mask = 0b11, .channels = 2, .bits_per_sample = 32, .is_float = true};
  speakers.packet_frames = 441;  // 10 ms
  speakers.signal = platform::fake::sine_signal(1000, 0.5f, 44100);
  capture_.set_device(AudioEndpoint::Playback, speakers);
  auto handle = start(AudioSourceKind::SystemSound);
  ASSERT_TRUE(handle.has_value()) << handle.error().text;

  std::vector<PcmPacket> packets = take_packets(20);
  std::vector<double> left;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].tag, 0u);
    // Stamped from the device's own timeline, not from when the thread got round to reading: 10 ms
    // apart. (The first packet may be moved up to the source's start, which comes a moment after the
    // device's.)
    if (i > 1) {
      EXPECT_NEAR((packets[i].time - packets[i - 1].time).ms(), 10.0, 1e-5) << i;
    }
    for (std::size_t s = 0; s + 3 < packets[i].bytes.size(); s += 4)
      left.push_back(static_cast<std::int16_t>(packets[i].bytes[s] | packets[i].bytes[s + 1] << 8) / 32767.0);
  }
  EXPECT_GE(packets.front().time, MediaTime{});
  // About 48,000 frames a second: 20 packets of 441 device frames give 9,600 output frames, give or take one.
  EXPECT_NEAR(static_cast<double>(left.size()) / packets.size(), 480.0, 0.1);
  // The 1 kHz tone at half scale survives conversion: its amplitude at 48 kHz is about 0.5.
  double i_sum = 0, q_sum = 0;
  for (std::size_t n = 0; n < left.size(); ++n) {
    i_sum += left[n] * std::cos(2 * std::numbers::pi * 1000 * n / 48000.0);
    q_sum += left[n] * std::sin(2 * std::numbers::pi * 1000 * n / 48000.0);
  }
  EXPECT_NEAR(2 * std::hypot(i_sum, q_sum) / left.size(), 0.5, 0.02);

  AudioSourceResult end = stop_audio_source(*handle);
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_GE(end->packets_queued, 20u);
  EXPECT_EQ(end->packets_dropped, 0u);
  EXPECT_GE(end->input_frames, 20u * 441u);
}

TEST_F(AudioSourceTest, PacketsFollowEachOtherByTheirSamplesWhileTheDevicesTimesWobble) {
  FakeAudioDevice speakers;
  speakers.packet_frames = 480;  // 10 ms at 48 kHz
  // Reported 60 ms early, then 60 ms late, ...: PulseAudio's reports stray that far on a busy machine.
  speakers.stamp_jitter = 60ms;
  capture_.set_device(AudioEndpoint::Playback, speakers);
  auto handle = start(AudioSourceKind::SystemSound);
  ASSERT_TRUE(handle.has_value()) << handle.error().text;
  std::vector<PcmPacket> packets = take_packets(12);
  // Stamped by the reports, neighbours would be 130 or -110 ms apart: the mixer would trim one and
  // leave a silent gap after the next.
  for (std::size_t i = 2; i < packets.size(); ++i)
    EXPECT_NEAR((packets[i].time - packets[i - 1].time).ms(), 10.0, 0.05) << i;
  ASSERT_TRUE(stop_audio_source(*handle).has_value());
}

// Stamps 10 ms packets of 480 samples reported at `reported(k)` ms; answers the stamps in ms.
template <typename Reported>
std::vector<double> stamp_packets(int count, Reported reported) {
  PacketStamper stamper;
  std::vector<double> stamps;
  for (int k = 0; k < count; ++k) stamps.push_back(stamper.stamp(MediaTime::from_ms_double(reported(k)), 480, 48000).ms());
  return stamps;
}

// The packets whose stamp does not follow on from the one before by its 10 ms: each is a break in the
// sound.
int breaks_in(const std::vector<double>& stamps) {
  int breaks = 0;
  for (std::size_t k = 1; k < stamps.size(); ++k) breaks += std::abs(stamps[k] - stamps[k - 1] - 10.0) > 1e-5;
  return breaks;
}

TEST(PacketStamper, TenMinutesOfADeviceClockOffByATenthOfAPercentStayInStepWithFewBreaks) {
  // 10 ms packets whose samples come 0.1 % faster or slower than the system's clock says, reported
  // with PulseAudio's wobble of up to 60 ms either way.
  for (const double skew : {0.001, -0.001}) {
    const auto real_ms = [&](int k) { return k * 10.0 / (1 + skew); };
    const std::vector<double> stamps = stamp_packets(60'000, [&](int k) {
      return real_ms(k) + ((k % 7 == 3) ? 60 : (k % 7 == 5 ? -60 : 0));
    });
    double widest = 0;
    for (int k = 0; k < 60'000; ++k) widest = std::max(widest, std::abs(stamps[k] - real_ms(k)));
    EXPECT_LE(widest, kStampStep.ms() + 2) << skew;
    // The 600 ms the device drifts are made up in steps of about 20 ms: about 30 breaks in ten minutes,
    // where moving every packet a little would break the sound on every one.
    EXPECT_LE(breaks_in(stamps), 35) << skew;
    EXPECT_GE(breaks_in(stamps), 25) << skew;
  }
}

TEST(PacketStamper, AStartingStreamsEarlyReportsAreLeftBehindInOneStep) {
  // PulseAudio's first second of reports put the samples 150 ms earlier than all that follow, while
  // the samples keep coming at their rate.
  const std::vector<double> stamps =
      stamp_packets(1000, [](int k) { return k * 10.0 + (k < 100 ? 0.0 : 150.0); });
  EXPECT_EQ(breaks_in(stamps), 1);
  // Within a fifth of a second of the change the stamps are the reports', and stay there.
  for (int k = 120; k < 1000; ++k) EXPECT_NEAR(stamps[k], k * 10.0 + 150, 0.01) << k;
}

TEST_F(AudioSourceTest, SilentOrEmptyPacketsStillAdvanceTheTimeline) {
  for (bool flagged : {true, false}) {
    FakeAudioDevice mic;
    mic.signal = platform::fake::sine_signal(440, 0.9f, 48000);
    mic.flag_silent = flagged;
    mic.hand_no_data = !flagged;
    capture_.set_device(AudioEndpoint::Recording, mic);
    auto handle = start(AudioSourceKind::Microphone);
    ASSERT_TRUE(handle.has_value()) << handle.error().text;
    for (const PcmPacket& p : take_packets(3)) {
      EXPECT_EQ(p.bytes.size(), 480u * 4u) << flagged;
      EXPECT_EQ(std::count(p.bytes.begin(), p.bytes.end(), 0), static_cast<long>(p.bytes.size())) << flagged;
    }
  }
}

TEST_F(AudioSourceTest, PausedSourcesReadButQueueNothingAndRetakesRestampTheirPackets) {
  capture_.set_device(AudioEndpoint::Playback, FakeAudioDevice{});
  channel_ = make_audio_channel();
  channel_.sender.cells()->paused = true;  // paused before the first packet
  auto handle = start_audio_source(capture_, AudioSourceKind::SystemSound, std::move(channel_.sender), clock());
  ASSERT_TRUE(handle.has_value()) << handle.error().text;

  ASSERT_TRUE(eventually([&] { return capture_.packets_handed() >= 5; }));
  EXPECT_FALSE(channel_.receiver.input().queue->try_pop().has_value());

  handle->set_paused(false);
  EXPECT_EQ(take_packets(1).front().tag, 0u);
  handle->raise_epoch();
  EXPECT_EQ(handle->epoch(), 1u);
  // Packets of the old take may still be queued; once one of the new take arrives, no old one follows.
  std::vector<PcmPacket> after;
  ASSERT_TRUE(eventually([&] {
    while (auto p = channel_.receiver.input().queue->try_pop()) after.push_back(std::move(*p));
    return !after.empty() && after.back().tag == 1;
  }));
  auto first_new = std::ranges::find(after, 1u, &PcmPacket::tag);
  for (auto it = first_new; it != after.end(); ++it) EXPECT_EQ(it->tag, 1u);

  AudioSourceResult end = stop_audio_source(*handle);
  ASSERT_TRUE(end.has_value());
  // Paused packets were read: more frames than the queued packets account for.
  EXPECT_GT(end->input_frames, end->packets_queued * 480u);
}

TEST_F(AudioSourceTest, AFullChannelDropsPacketsAndAClosedOneEndsTheSourceQuietly) {
  FakeAudioDevice fast;
  fast.paced = false;
  fast.total_frames = 200 * 480;
  capture_.set_device(AudioEndpoint::Playback, fast);
  auto handle = start(AudioSourceKind::SystemSound);
  ASSERT_TRUE(handle.has_value());
  ASSERT_TRUE(eventually([&] { return capture_.packets_handed() == 200; }));
  AudioSourceResult end = stop_audio_source(*handle);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, (AudioSourceCounts{.packets_queued = kAudioChannelCapacity, .packets_dropped = 72,
                                     .input_frames = 200 * 480}));

  // The mixer's end is gone: the thread ends by itself at its next packet, with no failure.
  capture_.set_device(AudioEndpoint::Playback, FakeAudioDevice{});
  auto second = start(AudioSourceKind::SystemSound);
  ASSERT_TRUE(second.has_value());
  channel_.receiver = AudioPacketReceiver();
  EXPECT_TRUE(eventually([&] { return capture_.streams_open() == 0; }));
  AudioSourceResult quiet = stop_audio_source(*second);
  ASSERT_TRUE(quiet.has_value()) << quiet.error();
  EXPECT_FALSE(second->failure().has_value());
}

TEST_F(AudioSourceTest, ADeviceFailingMidwayFillsTheFailureSlotAndTheStopReportsIt) {
  FakeAudioDevice mic;
  mic.fail_after_packets = 3;
  capture_.set_device(AudioEndpoint::Recording, mic);
  auto handle = start(AudioSourceKind::Microphone);
  ASSERT_TRUE(handle.has_value());
  ASSERT_TRUE(eventually([&] { return handle->failure().has_value(); }));
  EXPECT_EQ(*handle->failure(), "Microphone stopped: The device was removed.");
  for (int call = 0; call < 2; ++call) {  // the second stop finds the thread joined
    AudioSourceResult end = stop_audio_source(*handle);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error(), "Microphone stopped: The device was removed.");
  }
}

TEST_F(AudioSourceTest, ASecondStopGivesZeroCountsAndADroppedHandleStopsItsThread) {
  capture_.set_device(AudioEndpoint::Playback, FakeAudioDevice{});
  {
    auto handle = start(AudioSourceKind::SystemSound);
    ASSERT_TRUE(handle.has_value());
    ASSERT_TRUE(stop_audio_source(*handle).has_value());
    AudioSourceResult again = stop_audio_source(*handle);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, AudioSourceCounts{});
  }
  {
    auto handle = start(AudioSourceKind::SystemSound);
    ASSERT_TRUE(handle.has_value());
  }
  EXPECT_EQ(capture_.streams_open(), 0);
}

// A source that fails while the recording runs costs the sound from then on, never the picture: the
// writer gets every frame and pads the missing sound with silence.
TEST_F(AudioSourceTest, ASourceFailingMidRecordingLeavesACompleteFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tovenix-audio-source-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  FakeAudioDevice speakers;
  speakers.paced = false;
  speakers.signal = platform::fake::sine_signal(440, 0.5f, 48000);
  speakers.fail_after_packets = 30;  // 300 ms of a 1 s recording
  capture_.set_device(AudioEndpoint::Playback, speakers);
  auto handle = start(AudioSourceKind::SystemSound);
  ASSERT_TRUE(handle.has_value());
  ASSERT_TRUE(eventually([&] { return handle->failure().has_value(); }));

  auto writer = open_mp4_writer({.path = (dir / "take.mp4").string(), .audio = AudioFormat{}, .width = 64,
                                 .height = 48, .fps = 30});
  ASSERT_TRUE(writer.has_value()) << writer.error();
  AudioMixer mixer(true, false, AudioFormat{});
  // The fake's packets carry device times from the thread's start; the mixer places them from 0.
  for (int f = 0; f < 30; ++f) {
    const MediaTime t = from_ticks(f, frame_base(30));
    const TimedFrame frame{{64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 90)}, t};
    ASSERT_TRUE((*writer)->write_mp4_video_frame(frame).has_value());
    ASSERT_TRUE(pump_audio_mixer(mixer, channel_.receiver.input(), std::nullopt, **writer, t, false).has_value());
  }
  const MediaTime second = MediaTime::from_ms(1000);
  ASSERT_TRUE(pump_audio_mixer(mixer, channel_.receiver.input(), std::nullopt, **writer, second, true).has_value());
  auto summary = finish_mp4_writer(std::move(*writer), second);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->frames, 30u);
  EXPECT_NEAR(summary->audio.ms(), 1000, 30);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "take.mp4"));

  AudioSourceResult end = stop_audio_source(*handle);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error(), "System audio stopped: The device was removed.");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tovenix::record
