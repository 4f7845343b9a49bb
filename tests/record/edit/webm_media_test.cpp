/*
 * Pins the WebM export's building blocks to exact results: the rate and bitrate numbers, the Opus
 * header bytes, the RGBA to I420 conversion, and the VP9 and Opus streams. The conversion is
 * checked twice, first against planes worked out by hand and then kernel by kernel against
 * formula_i420, a slow reference written here. The stream tests feed converted pictures or samples
 * in and look at the packets, the decode counts and the refusals. A changed rounding rule or
 * constant in the conversion must therefore be changed in formula_i420 and in the hand-worked
 * planes too.
 */
#include "record/webm/webm_media.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "record/webm/rgba_to_i420.h"
#include "record/webm/webm_codecs.h"

namespace tovenix::record {
namespace {

TEST(WebmNumbers, RatesBitratesAndTheOpusHeader) {
  // The expected values fit two bits per pixel held between 600 and 12000: 1366 * 768 * 2 / 1000
  // is 2098.2, 100 x 100 would give only 20, and 3840 x 2160 would give 16588.
  EXPECT_EQ(webm_target_kbps(1366, 768), 2098u);
  EXPECT_EQ(webm_target_kbps(100, 100), 600u);
  EXPECT_EQ(webm_target_kbps(3840, 2160), 12000u);
  EXPECT_EQ(webm_frame_rate(144), 30);
  EXPECT_EQ(webm_frame_rate(60), 60);
  EXPECT_EQ(webm_frame_rate(0.5), 30);
  EXPECT_EQ(webm_frame_rate(std::nan("")), 30);
  // Durations round to the nearest nanosecond, so 30 fps goes down from 33333333.3 and 60 fps goes
  // up from 16666666.7.
  EXPECT_EQ(webm_frame_duration(30), MediaTime::from_ns(33'333'333));
  EXPECT_EQ(webm_frame_duration(60), MediaTime::from_ns(16'666'667));
  const std::vector<std::uint8_t> head = make_opus_head(312);
  // Multi-byte fields are little-endian: the pre-skip 312 is 0x0138, stored as 0x38 0x01, and the
  // 48000 Hz rate is 0xBB80, stored as 0x80 0xBB 0 0.
  const std::vector<std::uint8_t> want = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 0x01,
                                          0x80, 0xBB, 0x00, 0x00, 0, 0, 0};
  EXPECT_EQ(head, want);
}

TEST(RgbaToI420, StudioRangeWithTheOddEdgeRepeated) {
  // 3 x 1: red, green, blue; the even frame is 4 x 2 and repeats the blue column and the only row.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
  auto frame = rgba_to_i420(rgba, 3, 1);
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->width, 4u);
  EXPECT_EQ(frame->height, 2u);
  // Red, for example, gives (66 * 255 + 128) >> 8 = 66, plus 16 is 82. The second row equals the
  // first because the only source row is repeated.
  const std::vector<std::uint8_t> y = {82, 144, 41, 41, 82, 144, 41, 41};
  EXPECT_EQ(frame->y, y);
  // Block 0 averages red and green (127, 127, 0); block 1 is blue.
  EXPECT_EQ(frame->u, (std::vector<std::uint8_t>{72, 240}));
  // For block 0, (112 * 127 - 94 * 127 + 128) >> 8 is 9, plus 128 is 137. For blue the sum is
  // negative, -4462 >> 8, and the shift rounds it down to -18, giving 110.
  EXPECT_EQ(frame->v, (std::vector<std::uint8_t>{137, 110}));
  // Refused are a zero width, a zero height, and a buffer one byte short of the 2 * 2 * 4 = 16 it
  // needs.
  for (auto [w, h, bytes] : {std::tuple{0u, 1u, 4u}, {1u, 0u, 4u}, {2u, 2u, 15u}}) {
    auto refused = rgba_to_i420(std::vector<std::uint8_t>(bytes, 9), w, h);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The recording lost its picture.");
  }
}

// The conversion as its formulas read, pixel by pixel: what the fast rows must match exactly.
I420Frame formula_i420(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  I420Frame out{width + width % 2, height + height % 2, {}, {}, {}};
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    // Clamping to the last column and row supplies the padding of odd sizes. Both sizes must be at
    // least 1, since height - 1 and width - 1 are unsigned and would wrap at zero.
    return &rgba[(std::size_t{std::min(y, height - 1)} * width + std::min(x, width - 1)) * 4];
  };
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint8_t* p = at(x, y);
      out.y.push_back(static_cast<std::uint8_t>(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16));
    }
  for (std::uint32_t by = 0; by < out.height / 2; ++by)
    for (std::uint32_t bx = 0; bx < out.width / 2; ++bx) {
      int sum[3] = {0, 0, 0};
      // k walks the 2 x 2 block: its low bit picks the column and its high bit the row.
      for (std::uint32_t k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) sum[c] += at(bx * 2 + (k & 1), by * 2 + (k >> 1))[c];
      // The average is cut down, not rounded: 255 + 0 + 255 + 0 over 4 gives 127. The kernels must
      // drop the fraction at this same point to match.
      const int r = sum[0] / 4, g = sum[1] / 4, b = sum[2] / 4;
      out.u.push_back(static_cast<std::uint8_t>(std::clamp(((112 * b - 38 * r - 74 * g + 128) >> 8) + 128, 0, 255)));
      out.v.push_back(static_cast<std::uint8_t>(std::clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 0, 255)));
    }
  return out;
}

// The kernels this processor runs, the plain formulas first.
std::vector<I420Kernel> runnable_kernels() {
  std::vector<I420Kernel> kernels = {I420Kernel::kPlain, I420Kernel::kSse2};
  // AVX2 is added only when the processor reports it, as running its instructions elsewhere would
  // crash the test. SSE2 is taken as given.
  if (widest_i420_kernel() == I420Kernel::kAvx2) kernels.push_back(I420Kernel::kAvx2);
  return kernels;
}

TEST(RgbaToI420, EveryKernelAndSizeMatchesTheFormulasExactly) {
  // Widths around the sixteen- and thirty-two-pixel groups and odd sizes; random pixels plus the
  // extremes that reach the formulas' largest and smallest sums (white, black, pure red, green and blue).
  // Every kernel writes into planes left from a larger picture, which must not show through.
  std::mt19937 random(7);
  // White brings the luma sum to 220 * 255 + 128 = 56228, more than a signed 16-bit lane holds.
  // The alpha values differ because alpha must not affect the result.
  const std::uint8_t extremes[][4] = {{255, 255, 255, 0}, {0, 0, 0, 255}, {255, 0, 0, 9}, {0, 255, 0, 0}, {0, 0, 255, 1}};
  for (const I420Kernel kernel : runnable_kernels())
    for (std::uint32_t width : {1u, 2u, 3u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 50u, 63u, 64u, 65u, 97u, 1365u})
      for (std::uint32_t height : {1u, 2u, 3u, 7u}) {
        std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
        for (auto& byte : rgba) byte = static_cast<std::uint8_t>(random());
        // Every third pixel becomes an extreme, in turn: pixel 0 white, 3 black, 6 red, 9 green,
        // 12 blue, 15 white again. Extremes thus fall at varied places within a vector group, next
        // to random pixels.
        for (std::size_t px = 0; px < std::size_t{width} * height; px += 3)
          std::copy_n(extremes[(px / 3) % 5], 4, &rgba[px * 4]);
        I420Frame fast;
        // 1400 x 8 is larger than each size tested, so the second call has to shrink the planes as
        // well as overwrite them. The vector comparisons below check the lengths too.
        ASSERT_TRUE(rgba_to_i420_with(kernel, std::vector<std::uint8_t>(1400 * 8 * 4, 77), 1400, 8, fast));
        auto converted = rgba_to_i420_with(kernel, rgba, width, height, fast);
        ASSERT_TRUE(converted) << converted.error();
        const I420Frame want = formula_i420(rgba, width, height);
        const int k = static_cast<int>(kernel);
        EXPECT_EQ(fast.width, want.width);
        EXPECT_EQ(fast.height, want.height);
        EXPECT_EQ(fast.y, want.y) << "kernel " << k << ", " << width << " x " << height;
        EXPECT_EQ(fast.u, want.u) << "kernel " << k << ", " << width << " x " << height;
        EXPECT_EQ(fast.v, want.v) << "kernel " << k << ", " << width << " x " << height;
      }
}

TEST(Vp9Stream, EveryFrameComesBackAndAChangedSizeIsRefused) {
  auto stream = Vp9Stream::open(64, 48, 30);
  ASSERT_TRUE(stream) << stream.error();
  auto grey = rgba_to_i420(std::vector<std::uint8_t>(64 * 48 * 4, 128), 64, 48).value();
  for (int k = 0; k < 5; ++k) {
    auto packet = (*stream)->encode_vp9_frame(grey);
    ASSERT_TRUE(packet) << packet.error();
    // Only the first packet may be a keyframe; the four that follow depend on earlier ones.
    EXPECT_EQ(packet->key, k == 0);
    EXPECT_FALSE(packet->bytes.empty());
  }
  // 66 is even, so the conversion adds no padding and the frame differs from the opened stream in
  // width alone.
  auto bigger = rgba_to_i420(std::vector<std::uint8_t>(66 * 48 * 4, 128), 66, 48).value();
  auto refused = (*stream)->encode_vp9_frame(bigger);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("The WebM encoder refused a frame: ")) << refused.error();
  // The encoder reads the frame's planes where they lie: a short plane is refused, not read past.
  I420Frame cut = grey;
  // The V plane of a 64 x 48 picture holds 32 * 24 = 768 bytes; this leaves 767 while width and
  // height still claim the full size.
  cut.v.resize(cut.v.size() - 1);
  refused = (*stream)->encode_vp9_frame(cut);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The WebM encoder refused a frame: the picture is incomplete.");
  // Refused frames must leave the stream able to finish normally.
  EXPECT_TRUE((*stream)->finish_vp9_stream());
}

TEST(OpusStream, PacketsDecodeBackToTwentyMilliseconds) {
  auto stream = OpusStream::open();
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_GT((*stream)->pre_skip(), 0);
  std::vector<std::int16_t> samples(OpusStream::kInterleaved, 0);
  // A repeating ramp from 0 to 39 * 300 = 11700, which stays within 16 bits, gives the encoder
  // something other than silence.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i % 40) * 300);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE((*stream)->encode(samples));
  EXPECT_EQ((*stream)->decoded_packets(), 3u);
  // 960 frames at 48 kHz last 20 ms. The counts are read with no closing call, so each packet must
  // already be decoded when encode returns.
  EXPECT_EQ((*stream)->decoded_frames(), 3u * 960);
  // 100 samples do not make a whole packet, and the stream refuses them instead of padding.
  EXPECT_FALSE((*stream)->encode(std::span(samples.data(), 100)));
}

}  // namespace
}  // namespace tovenix::record
