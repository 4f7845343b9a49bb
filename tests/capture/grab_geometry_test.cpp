#include "capture/grab_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/picture_check.h"
#include "capture/step_errors.h"
#include "capture_test_support.h"

namespace tovenix::capture {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

MonitorRecord monitor(std::uint64_t handle, int left, int top, int width, int height, unsigned dpi = 96) {
  return MonitorRecord{handle, left, top, width, height, dpi};
}

TEST(MonitorAtPoint, PrefersTheLastGrabThenTheFirstHolderThenTheNearestCentre) {
  // Logical rectangles: A 0..1920 x 0..1080; B (at 144 DPI) 1280..2560 x 0..720; C (at 192 DPI)
  // 960..1920 x 0..540. Mixed scales make them overlap.
  const std::vector<MonitorRecord> monitors = {monitor(1, 0, 0, 1920, 1080), monitor(2, 1920, 0, 1920, 1080, 144),
                                               monitor(3, 1920, 0, 1920, 1080, 192)};
  struct Case {
    double x, y;
    std::optional<MonitorRecord> last;
    std::optional<std::uint64_t> handle;
  } cases[] = {
      {100, 100, std::nullopt, 1},          {1000, 100, std::nullopt, 1},  // A and C hold it: the first listed wins
      {1000, 100, monitors[2], 3},                                         // unless C was grabbed last
      {1919.9, 0, monitors[2], 3},          {1920, 0, monitors[2], 2},     // half-open: C ends at 1920
      {100, 100, monitors[2], 1},                                          // the last grab does not hold the point
      {2000, 100, std::nullopt, 2},         {-5000, 0, std::nullopt, 1},   // nearest centre
      {5000, 300, std::nullopt, 2},         {kNaN, 0, std::nullopt, std::nullopt},
      {0, kNaN, monitors[0], std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = monitor_at_point(monitors, c.last, c.x, c.y);
    ASSERT_EQ(found.has_value(), c.handle.has_value()) << c.x << "," << c.y;
    if (found) {
      EXPECT_EQ(found->handle, *c.handle) << c.x << "," << c.y;
    }
  }
  EXPECT_FALSE(monitor_at_point({}, std::nullopt, 0, 0));
  // A last grab that matches no listed monitor (it moved) is ignored.
  MonitorRecord moved = monitors[2];
  moved.left = 10;
  EXPECT_EQ(monitor_at_point(monitors, moved, 1000, 100)->handle, 1u);
}

TEST(RegionPixels, SnapsNearWholePixelsThenFloorsAndCeils) {
  const MonitorRecord plain = monitor(1, 0, 0, 1920, 1080);
  const MonitorRecord scaled = monitor(2, 1920, 0, 2560, 1440, 144);
  struct Case {
    double x, y, width, height;
    MonitorRecord m;
    std::optional<FrameRect> box;
  } cases[] = {
      {10, 20, 30, 40, plain, FrameRect{10, 20, 30, 40}},
      {9.9997, 20, 30, 40, plain, FrameRect{10, 20, 30, 40}},  // within 1/2048 of 10
      {9.999, 20, 30, 40, plain, FrameRect{9, 20, 31, 40}},    // not within
      {10.4, 20.6, 30, 40, plain, FrameRect{10, 20, 31, 41}},
      {-50, -50, 100, 100, plain, FrameRect{0, 0, 50, 50}},  // clamped to the picture
      {1900, 1070, 100, 100, plain, FrameRect{1900, 1070, 20, 10}},
      {1280, 0, 100, 100, scaled, FrameRect{0, 0, 150, 150}},  // logical 1280 = physical 1920 at 1.5
      {1280.5, 10, 2, 2, scaled, FrameRect{0, 15, 4, 3}},
      {2000, 0, 100, 100, plain, std::nullopt},  // right of the picture
      {0, 0, 0, 100, plain, std::nullopt},       // empty
      {kNaN, 0, 10, 10, plain, std::nullopt},
      {0, 0, kInf, 10, plain, std::nullopt},
      {1e300, 0, 10, 10, plain, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(region_pixels(c.x, c.y, c.width, c.height, c.m, static_cast<std::uint32_t>(c.m.width),
                            static_cast<std::uint32_t>(c.m.height)),
              c.box)
        << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
  // A DPI that makes no sense counts as scale 1.
  EXPECT_EQ(region_pixels(10, 10, 5, 5, monitor(1, 0, 0, 100, 100, 0), 100, 100), (FrameRect{10, 10, 5, 5}));
}

TEST(SourceReadRect, CutsToTheMonitorAndRefusesWhatStartsOutside) {
  using tovenix::FrameRect;
  EXPECT_EQ(source_read_rect(0, 0, 100, 50, 100, 50), (FrameRect{0, 0, 100, 50}));
  EXPECT_EQ(source_read_rect(90, 40, 100, 100, 100, 50), (FrameRect{90, 40, 10, 10}));
  EXPECT_EQ(source_read_rect(90, 0, UINT32_MAX, 5, 100, 50), (FrameRect{90, 0, 10, 5}));
  EXPECT_FALSE(source_read_rect(100, 0, 5, 5, 100, 50));
  EXPECT_FALSE(source_read_rect(0, 50, 5, 5, 100, 50));
  EXPECT_FALSE(source_read_rect(3, 3, 0, 5, 100, 50));
}

TEST(CropImage, CopiesTheBoxRowByRow) {
  const CapturedImage image = testing::noise_image(7, 5, 3, false);
  const CapturedImage crop = crop_image(image, FrameRect{2, 1, 3, 3});
  ASSERT_EQ(crop.width, 3u);
  ASSERT_EQ(crop.height, 3u);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(crop.pixels[(y * 3 + x) * 4 + c], image.pixels[((y + 1) * 7 + x + 2) * 4 + c]);
      }
    }
  }
}

TEST(WindowTargets, ClipToTheStageAndDropWhatIsTooSmall) {
  // A 2560 x 1440 monitor at 144 DPI whose left edge is at physical 1920: origin 1280, stage 1706.67 x 960.
  const double scale = 1.5, ox = 1280, oy = 0, w = 2560 / 1.5, h = 960;
  const std::vector<WindowCandidate> windows = {
      {1920 + 150, 30, 1920 + 450, 330, 11, 100},  // inside
      {1000, -300, 2100, 300, 12, 101},            // overhangs left and top
      {1920 + 10, 10, 1920 + 45, 400, 13, 102},    // 23.3 units wide: dropped
      {1920 + 10, 10, 1920 + 46.5, 400, 14, 103},  // 24.3 units: kept
      {0, 0, 1900, 1000, 15, 104},                 // on the other monitor
      {2000, 100, 2000, 500, 16, 105},             // no width
      {kNaN, 0, 2500, 500, 17, 106},
  };
  const std::vector<WindowTarget> targets = clip_window_targets(windows, scale, ox, oy, w, h);
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0], (WindowTarget{100, 20, 200, 200, 11, 100}));
  EXPECT_EQ(targets[1].handle, 12u);
  EXPECT_DOUBLE_EQ(targets[1].x, 0);
  EXPECT_DOUBLE_EQ(targets[1].y, 0);
  EXPECT_NEAR(targets[1].width, 2100 / 1.5 - 1280, 1e-9);
  EXPECT_DOUBLE_EQ(targets[1].height, 200);
  EXPECT_EQ(targets[2].handle, 14u);
}

// A grey picture whose shade at column x is shade(x).
template <class Shade>
CapturedImage columns(std::uint32_t width, std::uint32_t height, Shade shade) {
  CapturedImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      p[0] = p[1] = p[2] = shade(x);
    }
  }
  return image;
}

TEST(PictureCheck, VerdictsFollowTheirTableInOrder) {
  auto stripes = [](std::uint32_t period) {
    return columns(240, 240, [period](std::uint32_t x) -> std::uint8_t { return (x / period) % 2 ? 0 : 255; });
  };
  const CapturedImage flat{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 200)};
  // Stripes three pixels wide change within a sampled triple: sharp, as drawn at the display's scale.
  // Two pixels wide, every sampled pair is equal, as in a picture doubled from a smaller one. A
  // smooth ramp has edges but no steps.
  const CapturedImage ramp =
      columns(24, 256, [](std::uint32_t x) -> std::uint8_t { return static_cast<std::uint8_t>(x * 10); });
  struct Case {
    const CapturedImage* image;
    double scale;
    const char* verdict;
  } cases[] = {
      {&flat, 1, "flat"},
      {&flat, 2, "not-enough-edges"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_picture(*c.image, c.scale).verdict, c.verdict);
  EXPECT_EQ(check_picture(stripes(3), 1).verdict, "native-1x");
  const PictureCheck sharp = check_picture(stripes(3), 1.5);
  EXPECT_EQ(sharp.verdict, "native");
  EXPECT_EQ(sharp.edges, 60u * 40u);  // two edges in every three samples of 60 rows
  EXPECT_DOUBLE_EQ(sharp.crisp, 1.0);
  const PictureCheck doubled = check_picture(stripes(2), 2);
  EXPECT_EQ(doubled.verdict, "soft-copied");
  EXPECT_DOUBLE_EQ(doubled.even_odd, 0);
  const PictureCheck smooth = check_picture(ramp, 2);
  EXPECT_EQ(smooth.verdict, "soft-smoothed");
  EXPECT_NEAR(smooth.even_odd, 10, 1e-9);
  EXPECT_EQ(smooth.crisp, 0);
  // Too narrow to sample: everything is 0.
  const PictureCheck narrow = check_picture(CapturedImage{2, 8, std::vector<std::uint8_t>(2 * 8 * 4, 9)}, 2);
  EXPECT_EQ(narrow.edges, 0u);
  EXPECT_EQ(narrow.even_odd, 0);
  EXPECT_EQ(narrow.verdict, "not-enough-edges");
}

TEST(StepErrors, BuildTheTextAndLogTheStepUnlessTheFailureHasItsOwnSentence) {
  testing::LogCapture log;
  platform::StepFailure failure;
  failure.where = "Screen capture";
  failure.step = "xshm-attach";
  failure.code = 10;
  EXPECT_EQ(capture_step_error(failure), "Screen capture is not available. Step: xshm-attach (0x0000000A).");
  failure.code.reset();
  failure.step = "x11-open-display";
  failure.where = "X display";
  EXPECT_EQ(capture_step_error(failure), "X display is not available. Step: x11-open-display (0x00000000).");
  failure.text = "Unsupported screen pixel format: depth 16, 16 bits per pixel";
  EXPECT_EQ(capture_step_error(failure), *failure.text);

  const auto lines = log.lines_with("\"event\":\"capture-step\"");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("kind":"Screen capture","step":"xshm-attach","code":"0x0000000A")"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(R"("code":"0x00000000")"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace tovenix::capture
