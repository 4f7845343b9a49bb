#include "record/gif/gif_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "record/gif/gif_decode.h"

namespace tovenix::record {
namespace {

MediaTime sec(double s) { return MediaTime::from_seconds_double(s); }

// A recording in memory: frames at a fixed rate, each a solid colour that changes with the frame
// number, optionally changing size from a given frame on.
struct FakeRecording {
  double fps = 30;
  int count = 90;
  std::uint32_t width = 64, height = 48;
  int resize_at = -1;
  int fail_at = -1;
  int opened = 0;

  static std::array<std::uint8_t, 3> colour(int n) {
    static const std::array<std::uint8_t, 3> cycle[] = {{255, 0, 0}, {0, 200, 0}, {0, 0, 255}, {250, 250, 250}};
    return cycle[n % 4];
  }

  OpenGifFrameSource opener() {
    return [this]() -> Result<std::unique_ptr<GifFrameSource>> {
      ++opened;
      return std::make_unique<Source>(*this);
    };
  }

  struct Source : GifFrameSource {
    explicit Source(const FakeRecording& r) : recording(r) {}
    Result<const TimedFrame*> read() override {
      if (next == recording.count) return nullptr;
      if (next == recording.fail_at) return fail("The decoder stopped.");
      int n = next++;
      std::uint32_t w = recording.width, h = recording.height;
      if (recording.resize_at >= 0 && n >= recording.resize_at) w += 2;
      std::vector<std::uint8_t>& pixels = frame.picture.pixels;
      pixels.assign(std::size_t{w} * h * 4, 255);
      auto c = colour(n);
      for (std::size_t i = 0; i < pixels.size(); i += 4) std::copy(c.begin(), c.end(), pixels.begin() + i);
      frame.picture.width = w, frame.picture.height = h;
      frame.time = MediaTime::from_seconds_double(n / recording.fps);
      return &frame;
    }
    const FakeRecording& recording;
    int next = 0;
    TimedFrame frame;
  };
};

class GifEncoderTest : public ::testing::Test {
 protected:
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("gif-encoder-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".gif");
  void TearDown() override { std::filesystem::remove(path); }
  std::string content() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(GifEncoderTest, WritesSelectedFramesWithTheirDelaysAndColours) {
  struct Case {
    double fps;
    double start, end;
    std::vector<int> source_frames;  // which recorded frames the GIF shows
    int delay_cs;
  };
  // 30 fps at 10 GIF fps: every third frame from the range start. 6 fps at 5 GIF fps: frame 1 (0.167 s)
  // comes before the 0.2 s due time; frame 2 (0.333 s) takes it and pushes the due time to 0.4, so the
  // 0.2 s slot's lateness is not made up by a repeat; then frames 3..6 each take a slot. 3 fps at 2 GIF
  // fps: frames 0, 2 (0.667 s, due 0.5) and 3 (1.0 s, due 1.0).
  for (const Case& c : std::vector<Case>{{30, 1.0, 2.0, {30, 33, 36, 39, 42, 45, 48, 51, 54, 57, 60}, 10},
                                         {6, 0.0, 1.0, {0, 2, 3, 4, 5, 6}, 20},
                                         {3, 0.0, 1.0, {0, 2, 3}, 50}}) {
    FakeRecording recording;
    recording.fps = c.fps;
    auto written = write_gif(recording.opener(), {path, sec(c.start), sec(c.end), c.fps});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(recording.opened, 2);  // a palette pass and a writing pass
    EXPECT_EQ(written->frames, static_cast<std::int64_t>(c.source_frames.size())) << c.fps;
    auto decoded = test::decode_gif(content());
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.height, 48);
    ASSERT_EQ(decoded.frames.size(), c.source_frames.size()) << c.fps;
    EXPECT_EQ(decoded.delays_cs, std::vector<int>(c.source_frames.size(), c.delay_cs));
    for (std::size_t f = 0; f < decoded.frames.size(); ++f) {
      // The whole frame is one palette entry near the source colour.
      std::uint8_t index = decoded.frames[f][0];
      EXPECT_EQ(decoded.frames[f], std::vector<std::uint8_t>(64 * 48, index));
      auto want = FakeRecording::colour(c.source_frames[f]);
      int error = 0;
      for (int ch = 0; ch < 3; ++ch) error += std::abs(decoded.palette[index * 3 + ch] - want[ch]);
      EXPECT_LE(error, 12) << "GIF frame " << f << " at " << c.fps << " fps";
    }
  }
}

TEST_F(GifEncoderTest, LargeFramesAreScaledToFit) {
  FakeRecording recording;
  recording.width = 1300;
  recording.height = 20;
  recording.count = 3;
  auto written = write_gif(recording.opener(), {path, sec(0.0), sec(1.0), 30});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->width, 1280);
  EXPECT_EQ(written->height, 20);
  auto decoded = test::decode_gif(content());
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 1280);
  EXPECT_EQ(decoded.height, 20);
  EXPECT_EQ(decoded.frames.size(), 1u);  // frames at 0, 33, 67 ms: one 100 ms slot
}

TEST_F(GifEncoderTest, FailuresCarryTheirTexts) {
  {
    FakeRecording recording;  // the range lies past the last frame
    auto written = write_gif(recording.opener(), {path, sec(5.0), sec(6.0), 30});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "The recording lost its picture.");
  }
  {
    FakeRecording recording;
    recording.resize_at = 45;
    auto written = write_gif(recording.opener(), {path, sec(0.0), sec(3.0), 30});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "The recording changed size while the GIF was being written.");
  }
  {
    FakeRecording recording;
    recording.fail_at = 10;
    auto written = write_gif(recording.opener(), {path, sec(0.0), sec(3.0), 30});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "The decoder stopped.");
  }
  {
    FakeRecording recording;
    auto opener = [](){ return Result<std::unique_ptr<GifFrameSource>>(fail("No video track.")); };
    auto written = write_gif(opener, {path, sec(0.0), sec(3.0), 30});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "No video track.");
  }
}

}  // namespace
}  // namespace tovenix::record
