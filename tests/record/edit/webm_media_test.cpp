#include "record/webm/webm_media.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "record/webm/webm_codecs.h"

namespace tovenix::record {
namespace {

TEST(WebmNumbers, RatesBitratesAndTheOpusHeader) {
  EXPECT_EQ(webm_target_kbps(1366, 768), 2098u);
  EXPECT_EQ(webm_target_kbps(100, 100), 600u);
  EXPECT_EQ(webm_target_kbps(3840, 2160), 12000u);
  EXPECT_EQ(webm_frame_rate(144), 30);
  EXPECT_EQ(webm_frame_rate(60), 60);
  EXPECT_EQ(webm_frame_rate(0.5), 30);
  EXPECT_EQ(webm_frame_rate(std::nan("")), 30);
  EXPECT_EQ(webm_frame_duration(30), MediaTime::from_ns(33'333'333));
  EXPECT_EQ(webm_frame_duration(60), MediaTime::from_ns(16'666'667));
  const std::vector<std::uint8_t> head = make_opus_head(312);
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
  const std::vector<std::uint8_t> y = {82, 144, 41, 41, 82, 144, 41, 41};
  EXPECT_EQ(frame->y, y);
  // Block 0 averages red and green (127, 127, 0); block 1 is blue.
  EXPECT_EQ(frame->u, (std::vector<std::uint8_t>{72, 240}));
  EXPECT_EQ(frame->v, (std::vector<std::uint8_t>{137, 110}));
  for (auto [w, h, bytes] : {std::tuple{0u, 1u, 4u}, {1u, 0u, 4u}, {2u, 2u, 15u}}) {
    auto refused = rgba_to_i420(std::vector<std::uint8_t>(bytes, 9), w, h);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The recording lost its picture.");
  }
}

TEST(Vp9Stream, EveryFrameComesBackAndAChangedSizeIsRefused) {
  auto stream = Vp9Stream::open(64, 48, 30);
  ASSERT_TRUE(stream) << stream.error();
  auto grey = rgba_to_i420(std::vector<std::uint8_t>(64 * 48 * 4, 128), 64, 48).value();
  for (int k = 0; k < 5; ++k) {
    auto packet = (*stream)->encode_vp9_frame(grey);
    ASSERT_TRUE(packet) << packet.error();
    EXPECT_EQ(packet->key, k == 0);
    EXPECT_FALSE(packet->bytes.empty());
  }
  auto bigger = rgba_to_i420(std::vector<std::uint8_t>(66 * 48 * 4, 128), 66, 48).value();
  auto refused = (*stream)->encode_vp9_frame(bigger);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("The WebM encoder refused a frame: ")) << refused.error();
  EXPECT_TRUE((*stream)->finish_vp9_stream());
}

TEST(OpusStream, PacketsDecodeBackToTwentyMilliseconds) {
  auto stream = OpusStream::open();
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_GT((*stream)->pre_skip(), 0);
  std::vector<std::int16_t> samples(OpusStream::kInterleaved, 0);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i % 40) * 300);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE((*stream)->encode(samples));
  EXPECT_EQ((*stream)->decoded_packets(), 3u);
  EXPECT_EQ((*stream)->decoded_frames(), 3u * 960);
  EXPECT_FALSE((*stream)->encode(std::span(samples.data(), 100)));
}

}  // namespace
}  // namespace tovenix::record
