// The conversion of device sound to the recording's 48 kHz stereo 16-bit form.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "record/audio_convert.h"

namespace tovenix::record {
namespace {

using platform::AudioStreamFormat;

// Float value of 1/sqrt(2), the weight the expected matrices give centre and back speakers before
// scaling.
constexpr float kR = 0.70710677f;

// The mask stays 0, so these formats give no speaker positions.
AudioStreamFormat int16(std::uint32_t rate, std::uint16_t channels) {
  return {.sample_rate = rate, .channel_mask = 0, .channels = channels, .bits_per_sample = 16, .is_float = false};
}

std::vector<std::uint8_t> bytes_of_int16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out(samples.size() * 2);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

// Needs an even byte count: the vector holds size / 2 samples while the copy takes every byte.
std::vector<std::int16_t> samples_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

TEST(AudioDownmix, GainsFollowTheSpeakerPositionsAndNoColumnExceedsFullScale) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint32_t mask;
    std::vector<DownmixGains> gains;
  };
  // The unscaled weights landing in the left column, about 2.914 in all; the right column has the
  // same sum by symmetry. Dividing by it keeps the output within full scale even when every
  // channel peaks at once, so front left ends at about 0.343.
  const float left51 = 1 + kR + 0.5f + kR;  // front left, centre, low frequency, back left
  const float third = 1.0f / 3.0f;
  // Rows follow the channel order, which takes the mask's set bits from the lowest up. A channel
  // without a position enters both sides at 0.5, so beside one front speaker its column sums to
  // 1.5.
  const std::vector<Case> cases = {
      {"mono goes to both sides", 1, 0, {{1, 1}}},
      {"stereo is kept as it is", 2, 0b11, {{1, 0}, {0, 1}}},
      {"5.1 is scaled per column",
       6,
       0x3F,
       {{1 / left51, 0},
        {0, 1 / left51},
        {kR / left51, kR / left51},
        {0.5f / left51, 0.5f / left51},
        {kR / left51, 0},
        {0, kR / left51}}},
      {"three channels without a mask share both sides", 3, 0, {{third, third}, {third, third}, {third, third}}},
      // Front left, front right, then a channel past the last set bit.
      {"channels past the mask have no position", 3, 0b11, {{1 / 1.5f, 0}, {0, 1 / 1.5f}, {0.5f / 1.5f, 0.5f / 1.5f}}},
      {"a high mask bit has no table position", 3, 0b11 | (1u << 12),
       {{1 / 1.5f, 0}, {0, 1 / 1.5f}, {0.5f / 1.5f, 0.5f / 1.5f}}},
  };
  for (const Case& c : cases) {
    const auto matrix = build_downmix_matrix(c.channels, c.mask);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(matrix.size(), c.gains.size()) << c.name;
    for (std::size_t i = 0; i < matrix.size(); ++i) {
      EXPECT_NEAR(matrix[i].left, c.gains[i].left, 1e-6) << c.name << " channel " << i;
      EXPECT_NEAR(matrix[i].right, c.gains[i].right, 1e-6) << c.name << " channel " << i;
    }
  }
}

TEST(AudioFormatCheck, OnlyFormatsTheConverterReadsAreAccepted) {
  struct Case {
    AudioStreamFormat format;
    const char* error;  // nullptr: accepted
  };
  // Fields run rate, mask, channels, bits, float. Size and kind are judged together: 32 bits pass
  // as integer or float, 16 bits only as integer.
  const Case cases[] = {
      {int16(44100, 2), nullptr},
      {{48000, 0, 2, 32, false}, nullptr},
      {{48000, 0, 6, 32, true}, nullptr},
      {{0, 0, 2, 16, false}, "Microphone reported an empty device format."},
      {{48000, 0, 0, 16, false}, "Microphone reported an empty device format."},
      {{48000, 0, 2, 24, false}, "Microphone uses an unsupported sample size (24-bit, float=false)."},
      {{48000, 0, 2, 16, true}, "Microphone uses an unsupported sample size (16-bit, float=true)."},
      {{48000, 0, 2, 8, false}, "Microphone uses an unsupported sample size (8-bit, float=false)."},
  };
  for (const Case& c : cases) {
    auto checked = check_audio_format("Microphone", c.format);
    if (!c.error) {
      // The streamed error() is evaluated only when the check fails, so it is not called on an
      // accepted result.
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value()) << c.error;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

TEST(AudioConverter, At48kHzEachFrameMapsToOneScaledFrame) {
  AudioConverter converter(int16(48000, 2));
  // 16384 scales to 16383.5 and rounds away from zero, back to 16384; 32767 scales to just over
  // 32766 and loses one step.
  const std::vector<std::int16_t> in = {-32768, 32767, 0, 16384, 1, -1};
  std::vector<std::uint8_t> out;
  converter.convert(bytes_of_int16(in), 3, out);
  // s becomes round(s * 32767 / 32768): the most negative value does not reach -32768.
  EXPECT_EQ(samples_of(out), (std::vector<std::int16_t>{-32767, 32766, 0, 16384, 1, -1}));
}

TEST(AudioConverter, FloatAnd32BitSamplesAreScaledAndClamped) {
  // -2.0 is clamped to -1 before scaling, hence -32767; 0.5 gives 16383.5, rounded to 16384, and
  // -0.25 gives -8191.75, rounded to -8192.
  const float f[] = {1.0f, -2.0f, 0.5f, -0.25f};
  std::vector<std::uint8_t> floats(sizeof f);
  std::memcpy(floats.data(), f, sizeof f);
  AudioConverter from_float({48000, 0, 2, 32, true});
  std::vector<std::uint8_t> out;
  from_float.convert(floats, 2, out);
  EXPECT_EQ(samples_of(out), (std::vector<std::int16_t>{32767, -32767, 16384, -8192}));

  const std::int32_t i[] = {INT32_MIN, INT32_MAX};
  std::vector<std::uint8_t> ints(sizeof i);
  std::memcpy(ints.data(), i, sizeof i);
  AudioConverter from_int32({48000, 0, 2, 32, false});
  // convert appends to its output, so the float results would otherwise stay in front of these.
  out.clear();
  from_int32.convert(ints, 1, out);
  EXPECT_EQ(samples_of(out), (std::vector<std::int16_t>{-32767, 32767}));
}

TEST(AudioConverter, OnlyWholeFramesThatArePresentAreRead) {
  AudioConverter converter(int16(48000, 2));
  std::vector<std::uint8_t> bytes = bytes_of_int16({100, 100, 200, 200, 300});  // two and a half frames
  std::vector<std::uint8_t> out;
  // Ten frames are announced, but 10 bytes at 4 bytes a frame hold two whole ones; the lone fifth
  // sample yields nothing.
  converter.convert(bytes, 10, out);
  EXPECT_EQ(out.size(), 2u * 4u);
}

TEST(AudioConverter, ResamplingInterpolatesAndKeepsTheCountWhateverThePacketSizes) {
  // At 24 kHz every second output frame lies halfway between two input frames.
  AudioConverter half(int16(24000, 1));
  std::vector<std::uint8_t> out;
  // The output steps through the input by 24000 / 48000 = 0.5 frames: positions 0, 0.5, 1, 1.5 and
  // 2. It ends on the last input frame, as nothing lies beyond to interpolate towards, so three
  // frames give five.
  half.convert(bytes_of_int16({0, 2048, 4096}), 3, out);
  const auto scaled = [](double v) { return static_cast<std::int16_t>(std::round(v / 32768.0 * 32767.0)); };
  EXPECT_EQ(samples_of(out), (std::vector<std::int16_t>{0, 0, scaled(1024), scaled(1024), scaled(2048),
                                                        scaled(2048), scaled(3072), scaled(3072), scaled(4096),
                                                        scaled(4096)}));

  // 44.1 kHz: n input frames give floor((n - 1) / 0.91875) + 1 output frames, about 48,000 a second,
  // and splitting the input into packets changes nothing.
  std::vector<std::int16_t> tone(44100 * 2);
  for (std::size_t f = 0; f < 44100; ++f)
    tone[2 * f] = tone[2 * f + 1] = static_cast<std::int16_t>(10000 * std::sin(f * 0.05));
  const auto bytes = bytes_of_int16(tone);
  AudioConverter whole(int16(44100, 2));
  std::vector<std::uint8_t> at_once;
  whole.convert(bytes, 44100, at_once);
  // 44099 / 0.91875 is about 47998.9, so 47,999 frames: the next position, about 44099.08, lies
  // past the last input frame.
  EXPECT_EQ(at_once.size() / 4, static_cast<std::size_t>(std::floor(44099 / 0.91875)) + 1);

  // A fresh converter, because the position in the input carries over between calls and the first
  // one has already moved on.
  AudioConverter pieces(int16(44100, 2));
  std::vector<std::uint8_t> in_packets;
  // The first packet gives 479 frames and the other 99 give 480 each, 47,999 again. This needs the
  // last frame of a packet kept, to interpolate across to the next one.
  for (std::size_t f = 0; f < 44100; f += 441)
    pieces.convert(std::span(bytes).subspan(f * 4, 441 * 4), 441, in_packets);
  EXPECT_EQ(in_packets, at_once);
}

TEST(AudioConverter, SilenceMovesTimeOnLikeSound) {
  AudioConverter sound(int16(44100, 2));
  AudioConverter quiet(int16(44100, 2));
  std::vector<std::uint8_t> a, b;
  sound.convert(std::vector<std::uint8_t>(441 * 4, 0), 441, a);
  // Silence is given as a frame count alone, yet must yield as many output frames as real zeros,
  // or the sound after it would shift in time.
  quiet.convert_silence(441, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.size() / 4, 479u);  // floor(440 / 0.91875) + 1
}

}  // namespace
}  // namespace tovenix::record
