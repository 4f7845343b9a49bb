#include "record/audio_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace tovenix::record {
namespace {

// Keeps what the mixer writes; fails from the given packet on when asked to.
class RecordingSink : public AudioTrackSink {
 public:
  Status write_mp4_audio(const PcmPacket& packet) override {
    if (fail_from && packets.size() >= *fail_from) return std::unexpected(std::string("disk full"));
    packets.push_back(packet);
    return {};
  }
  std::vector<PcmPacket> packets;
  std::optional<std::size_t> fail_from;
};

MediaTime ms(std::int64_t n) { return MediaTime::from_ms(n); }

// `frames` stereo frames of one constant value per channel.
PcmPacket tone(std::int64_t time_ms, std::size_t frames, std::int16_t value, std::uint64_t tag = 0) {
  PcmPacket p{{}, ms(time_ms), tag};
  const auto v = static_cast<std::uint16_t>(value);
  for (std::size_t i = 0; i < frames * 2; ++i) {
    p.bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
    p.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return p;
}

std::int16_t sample(const PcmPacket& p, std::size_t frame, std::size_t channel = 0) {
  const std::size_t at = (frame * 2 + channel) * 2;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p.bytes[at] | (p.bytes[at + 1] << 8)));
}

struct Inputs {
  PcmQueue system{128}, microphone{128};
  std::atomic<std::uint64_t> system_epoch{0}, microphone_epoch{0};
  AudioInput sys() { return {&system, &system_epoch}; }
  AudioInput mic() { return {&microphone, &microphone_epoch}; }
};

TEST(AudioMixer, EmitsExactlyTheCoveredChunksUpToTheTarget) {
  Inputs in;
  AudioMixer mixer(true, true, {});
  RecordingSink sink;
  in.system.try_push(tone(0, 48000 + 960, 100));
  in.microphone.try_push(tone(0, 48000 + 960, 20));
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), in.mic(), sink, ms(1000), false));
  ASSERT_EQ(sink.packets.size(), 100u);  // chunks 0..99; chunk 100 waits for a later call
  EXPECT_EQ(sink.packets[99].time, ms(990));
  EXPECT_EQ(sink.packets[0].bytes.size(), 480u * 4);
  EXPECT_EQ(sample(sink.packets[42], 7, 1), 120);
  EXPECT_EQ(sink.packets[42].tag, 0u);
  EXPECT_EQ(mixer.next_chunk(), 100u);
}

TEST(AudioMixer, ClampsTheSumAndAddsOverlapsOfOneSource) {
  Inputs in;
  AudioMixer mixer(true, true, {});
  RecordingSink sink;
  in.system.try_push(tone(0, 480, 30000));
  in.microphone.try_push(tone(0, 480, 30000));
  in.system.try_push(tone(0, 480, -20000));
  in.system.try_push(tone(0, 240, -20000));
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), in.mic(), sink, ms(10), true));
  ASSERT_EQ(sink.packets.size(), 1u);
  EXPECT_EQ(sample(sink.packets[0], 0), 20000);  // 30000 + 30000 - 20000 - 20000
  EXPECT_EQ(sample(sink.packets[0], 300), 32767);  // 30000 + 30000 - 20000 -> clamped
  in.system.try_push(tone(10, 480, 32767));
  in.microphone.try_push(tone(10, 480, 32767));
  in.system.try_push(tone(20, 480, -32768));
  in.microphone.try_push(tone(20, 480, -32768));
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), in.mic(), sink, ms(30), true));
  EXPECT_EQ(sample(sink.packets[1], 0), 32767);
  EXPECT_EQ(sample(sink.packets[2], 0), -32768);
}

TEST(AudioMixer, PacketsOfOneSourceFollowOnWhateverTheirStampsRemainders) {
  // 10 ms packets of one level whose stamps lie up to 0.7 of a sample either side of where the last one
  // ended, as rounded stamps and a resampled device give: the track holds the level throughout, with
  // no sample added twice and no zero between packets.
  Inputs in;
  AudioMixer mixer(true, false, {});
  RecordingSink sink;
  const std::int64_t remainders_us[] = {0, 14, -14, 9, -3, 14, -14, 0};
  for (std::int64_t k = 0; k < 8; ++k) {
    PcmPacket packet = tone(0, 480, 100);
    packet.time = ms(10 * k) + MediaTime::from_us(remainders_us[k]);
    in.system.try_push(std::move(packet));
  }
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), std::nullopt, sink, ms(70), false));
  ASSERT_EQ(sink.packets.size(), 7u);
  for (const PcmPacket& chunk : sink.packets)
    for (std::size_t f = 0; f < 480; ++f) ASSERT_EQ(sample(chunk, f), 100) << chunk.time.ms() << " " << f;
  // A stamp further off is taken as it is: 5 ms late leaves silence, 5 ms early adds up.
  in.system.try_push(tone(85, 480, 100));
  in.system.try_push(tone(90, 480, 100));
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), std::nullopt, sink, ms(100), true));
  EXPECT_EQ(sample(sink.packets[8], 0), 0);      // 80 ms: nothing since the packets of 70 ms
  EXPECT_EQ(sample(sink.packets[8], 240), 100);  // 85 ms
  EXPECT_EQ(sample(sink.packets[9], 0), 200);    // 90 ms: the two overlap
  EXPECT_EQ(sample(sink.packets[9], 240), 100);
}

TEST(AudioMixer, DropsFramesOfWrittenChunksAndFarFutureFrames) {
  Inputs in;
  AudioMixer mixer(true, false, {});
  RecordingSink sink;
  in.system.try_push(tone(0, 960, 1));
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), std::nullopt, sink, ms(10), false));
  ASSERT_EQ(sink.packets.size(), 1u);
  // Starts in the written chunk 0 (frame 240): only frames from chunk 1 on count.
  in.system.try_push(tone(5, 480, 10));
  // Starts 3 s ahead: beyond next chunk x 480 + 2 s, nothing lands.
  in.system.try_push(tone(3000, 480, 50));
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), std::nullopt, sink, ms(3010), true));
  EXPECT_EQ(sample(sink.packets[1], 0), 11);
  EXPECT_EQ(sample(sink.packets[1], 239), 11);
  EXPECT_EQ(sample(sink.packets[1], 240), 1);
  EXPECT_EQ(sample(sink.packets[300], 0), 0);
  // A packet that straddles the limit keeps its frames up to the limit (frame 96000, 2 s ahead).
  Inputs in2;
  AudioMixer mixer2(true, false, {});
  RecordingSink sink2;
  in2.system.try_push(tone(1990, 960, 7));
  ASSERT_TRUE(pump_audio_mixer(mixer2, in2.sys(), std::nullopt, sink2, ms(2030), true));
  EXPECT_EQ(sample(sink2.packets[199], 0), 7);
  EXPECT_EQ(sample(sink2.packets[199], 479), 7);
  EXPECT_EQ(sample(sink2.packets[200], 0), 7);  // the limit itself
  EXPECT_EQ(sample(sink2.packets[200], 1), 0);
}

TEST(AudioMixer, ASilentSourceHoldsChunksOnlyUntil600Ms) {
  Inputs in;
  AudioMixer mixer(true, false, {});
  RecordingSink sink;
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), std::nullopt, sink, ms(590), false));
  EXPECT_TRUE(sink.packets.empty());
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), std::nullopt, sink, ms(600), false));
  ASSERT_EQ(sink.packets.size(), 60u);
  EXPECT_EQ(sample(sink.packets[59], 0), 0);
}

TEST(AudioMixer, AStalledMicrophoneIsLeftOutAfter600MsWithoutPackets) {
  Inputs in;
  AudioMixer mixer(true, true, {});
  RecordingSink sink;
  in.microphone.try_push(tone(0, 4800, 5));   // covers 100 ms, then stops
  in.system.try_push(tone(0, 48000 * 2, 9));  // covers 2 s
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), in.mic(), sink, ms(600), false));
  EXPECT_EQ(sink.packets.size(), 10u);  // held at the microphone's coverage
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), in.mic(), sink, ms(700), false));
  ASSERT_EQ(sink.packets.size(), 70u);  // last packet (0 ms) lies more than 600 ms back
  EXPECT_EQ(sample(sink.packets[5], 0), 14);
  EXPECT_EQ(sample(sink.packets[50], 0), 9);  // system sound only
}

TEST(AudioMixer, IgnoresBadPacketsAndWorksWithoutSources) {
  Inputs in;
  AudioMixer mixer(true, false, {});
  RecordingSink sink;
  in.system_epoch = 1;
  in.system.try_push(tone(0, 480, 100, /*tag=*/0));  // an earlier take's packet
  in.system.try_push(PcmPacket{{}, {}, 1});           // empty
  in.system.try_push(PcmPacket{{1, 2, 3}, {}, 1});    // shorter than a frame
  in.microphone.try_push(tone(0, 480, 100));         // a source the mixer was not given
  ASSERT_TRUE(pump_audio_mixer(mixer, in.sys(), in.mic(), sink, ms(20), true));
  ASSERT_EQ(sink.packets.size(), 2u);
  EXPECT_EQ(sample(sink.packets[0], 0), 0);

  AudioMixer silent(false, false, {});
  in.system.try_push(tone(0, 480, 1));
  ASSERT_TRUE(pump_audio_mixer(silent, in.sys(), std::nullopt, sink, ms(5000), true));
  EXPECT_EQ(sink.packets.size(), 2u);
}

TEST(AudioMixer, StopsAtTheWritersFirstFailure) {
  Inputs in;
  AudioMixer mixer(true, false, {});
  RecordingSink sink;
  sink.fail_from = 3;
  auto result = pump_audio_mixer(mixer, in.sys(), std::nullopt, sink, ms(100), true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "disk full");
  EXPECT_EQ(sink.packets.size(), 3u);
  EXPECT_EQ(mixer.next_chunk(), 10u);  // the rest of the call's chunks are gone
}

TEST(PcmQueue, RefusesPacketsBeyondItsCapacity) {
  PcmQueue queue(2);
  EXPECT_TRUE(queue.try_push(tone(0, 1, 1)));
  EXPECT_TRUE(queue.try_push(tone(10, 1, 1)));
  EXPECT_FALSE(queue.try_push(tone(20, 1, 1)));
  EXPECT_EQ(queue.try_pop()->time, ms(0));
  EXPECT_EQ(queue.try_pop()->time, ms(10));
  EXPECT_FALSE(queue.try_pop());
}

}  // namespace
}  // namespace tovenix::record
