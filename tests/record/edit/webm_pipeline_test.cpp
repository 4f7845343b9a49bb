// The WebM export's helper threads: the decode-back of the picture's packets and the frame feed.

#include <gtest/gtest.h>

#include <vector>

#include "record/webm/vp9_decode_back.h"
#include "record/webm/webm_codecs.h"
#include "record/webm/webm_frame_feed.h"
#include "recording_fixture.h"

namespace tovenix::record {
namespace {

// Three packets of a 64 x 48 stream, the first a keyframe.
std::vector<std::vector<std::uint8_t>> small_stream() {
  auto stream = Vp9Stream::open(64, 48, 30).value();
  std::vector<std::vector<std::uint8_t>> packets;
  for (int k = 0; k < 3; ++k) {
    auto grey = rgba_to_i420(std::vector<std::uint8_t>(64 * 48 * 4, static_cast<std::uint8_t>(100 + k * 20)), 64, 48);
    packets.push_back(stream->encode_vp9_frame(*grey).value().bytes);
  }
  EXPECT_TRUE(stream->finish_vp9_stream());
  return packets;
}

TEST(Vp9DecodeBack, CountsThePicturesAndReportsTheFirstBrokenPacket) {
  const auto packets = small_stream();
  {
    auto check = Vp9DecodeBack::open(64, 48).value();
    for (const auto& p : packets) ASSERT_TRUE(check->submit(p));
    auto pictures = check->finish();
    ASSERT_TRUE(pictures) << pictures.error();
    EXPECT_EQ(*pictures, 3u);
  }
  const std::vector<std::uint8_t> garbage(40, 0xA5);
  struct Case {
    std::uint32_t width, height;
    std::vector<std::vector<std::uint8_t>> packets;
    const char* error_start;
  };
  const Case cases[] = {
      {64, 48, {packets[0], garbage, packets[1], packets[2]}, "The WebM picture did not decode back: "},
      {64, 48, {packets[1]}, "The WebM picture did not decode back"},  // no keyframe to start from
      {66, 48, {packets[0], packets[1]}, "The WebM came back at another size."},
  };
  for (const Case& c : cases) {
    auto check = Vp9DecodeBack::open(c.width, c.height).value();
    // A failure comes back from a later submit or, at the latest, from the finish.
    std::string error;
    for (const auto& p : c.packets) {
      if (auto queued = check->submit(p); !queued) {
        error = queued.error();
        break;
      }
    }
    if (error.empty()) {
      auto finished = check->finish();
      ASSERT_FALSE(finished) << c.error_start;
      error = finished.error();
    }
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
  }
}

class WebmFrameFeedTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::make_recording(source(), testing::RecordingShape{64, 48, 10, 30, false}); }
  std::filesystem::path source() const { return dir_.path() / "feed.mp4"; }
  std::unique_ptr<Mp4VideoReader> reader_at(MediaTime start) {
    auto reader = open_mp4_video_reader(source().string()).value();
    EXPECT_TRUE(seek_mp4_video_reader(*reader, start));
    return reader;
  }
  tovenix::testing::TempDir dir_;
};

TEST_F(WebmFrameFeedTest, HandsOutTheRangesFramesAsTheReaderGivesThem) {
  // The range 1.2 s .. 2.05 s skips the frames before it and ends after the frame at 2.0 s.
  const MediaTime start = MediaTime::from_ms(1200), end = MediaTime::from_ms(2050);
  ExportTicker ticker(nullptr);
  auto direct = reader_at(start);
  WebmFrameFeed feed(reader_at(start), start, end);
  int frames = 0;
  for (;; ++frames) {
    auto want = next_webm_frame(*direct, start, end, ticker);
    auto got = feed.next(ticker);
    ASSERT_TRUE(want && got);
    ASSERT_EQ(want->has_value(), got->has_value()) << frames;
    if (!*want) break;
    EXPECT_EQ((*got)->time, (*want)->frame.time);
    ASSERT_TRUE(load_mp4_video_pixels(*direct, **want));
    const RgbaImage& wanted = (*want)->frame.picture;
    auto picture = rgba_to_i420(wanted.pixels, wanted.width, wanted.height);
    ASSERT_TRUE((*got)->picture);
    EXPECT_EQ((*got)->picture->y, picture->y);
    EXPECT_EQ((*got)->picture->u, picture->u);
  }
  EXPECT_EQ(frames, 9);  // 1.2, 1.3 ... 2.0 s
  auto again = feed.next(ticker);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST_F(WebmFrameFeedTest, ADroppedFeedStopsItsReading) {
  // Dropped with frames left, while its thread waits for room or reads on: the drop must not hang.
  for (int taken : {0, 1, 5}) {
    WebmFrameFeed feed(reader_at({}), {}, MediaTime::from_ms(3000));
    ExportTicker ticker(nullptr);
    for (int k = 0; k < taken; ++k) ASSERT_TRUE(feed.next(ticker));
  }
}

}  // namespace
}  // namespace tovenix::record
