/*
 * Checks the arithmetic that decides a GIF's shape before a pixel is touched: its frame rate and
 * delay, its fitted size, how densely colours are sampled, and which recorded frames are kept. The
 * selector is stateful, judging times in order against a due time that moves on with each frame
 * taken. The helper taken() feeds it a list of times and returns the indexes it kept. Many cases
 * sit just on either side of a limit, so a changed tolerance or rounding shows up here.
 */
#include "record/gif/gif_frame_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tovenix::record {
namespace {

MediaTime sec(double s) { return MediaTime::from_seconds_double(s); }

TEST(GifFrameRate, RateAndDelayFromSourceRate) {
  struct Case {
    double fps;
    int gif_fps;
    int delay_cs;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The steps lie at 10, 5 and 1 fps, each inclusive. Rates below 1 and those that are not finite
  // get 10. The rates 10, 5 and 2 divide 100 exactly, so the delay in hundredths of a second has
  // no rounding error.
  for (const Case& c : std::vector<Case>{{60, 10, 10}, {10, 10, 10}, {9.99, 5, 20}, {5, 5, 20},
                                         {4.99, 2, 50}, {1, 2, 50}, {0.99, 10, 10}, {0, 10, 10},
                                         {-3, 10, 10}, {nan, 10, 10}, {inf, 10, 10}}) {
    EXPECT_EQ(gif_frame_rate(c.fps), c.gif_fps) << c.fps;
    EXPECT_EQ(gif_frame_delay_cs(gif_frame_rate(c.fps)), c.delay_cs) << c.fps;
  }
}

TEST(GifSizeFit, FitsInto1280KeepingShape) {
  struct Case {
    std::int64_t w, h;
    GifSize size;
  };
  // The longer side is brought to 1280 and the other rounded: 1000 * 1280 / 3000 = 426.7 gives
  // 427. A side that would round to 0, as in 65535 x 1, stays at 1, and smaller pictures are not
  // enlarged.
  for (const Case& c : std::vector<Case>{{2560, 1440, {1280, 720}},
                                         {1281, 100, {1280, 100}},
                                         {1280, 1280, {1280, 1280}},
                                         {640, 480, {640, 480}},
                                         {1, 1, {1, 1}},
                                         {65535, 1, {1280, 1}},
                                         {1000, 3000, {427, 1280}}}) {
    auto fitted = fit_gif_size(c.w, c.h);
    ASSERT_TRUE(fitted) << c.w << "x" << c.h;
    EXPECT_EQ(*fitted, c.size) << c.w << "x" << c.h;
  }
  // 65535 is the largest side a GIF's 16-bit size fields can hold, so 65536 is refused even though
  // it could be scaled down.
  for (auto [w, h] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 10}, {10, 0}, {65536, 10}, {-1, 5}}) {
    auto fitted = fit_gif_size(w, h);
    ASSERT_FALSE(fitted);
    EXPECT_EQ(fitted.error(), "This selection is too big for a GIF.");
  }
}

TEST(GifSampling, StrideAndPixelStep) {
  EXPECT_EQ(gif_expected_frames(sec(1.0), sec(4.25), 10), 33);  // 32.5 rounds away from zero
  EXPECT_EQ(gif_expected_frames(sec(3.0), sec(1.0), 10), 0);
  EXPECT_EQ(gif_sampling_stride(0), 1);
  EXPECT_EQ(gif_sampling_stride(15), 1);
  EXPECT_EQ(gif_sampling_stride(100), 12);
  EXPECT_EQ(gif_pixel_step(100, 100), 1);
  // The steps agree with the pixel count divided by 60000 and cut down: 921600 gives 15.36, so 15,
  // and 2073600 gives 34.56, so 34.
  EXPECT_EQ(gif_pixel_step(1280, 720), 15);
  EXPECT_EQ(gif_pixel_step(1920, 1080), 34);
}

// The selector is taken by value, so the caller's copy does not advance. Times after a stop are
// not looked at.
std::vector<int> taken(GifFrameSelector selector, const std::vector<double>& times_ms) {
  std::vector<int> out;
  for (std::size_t i = 0; i < times_ms.size(); ++i) {
    auto verdict = selector.consider(MediaTime::from_ms_double(times_ms[i]));
    if (verdict == GifFrameSelector::Verdict::stop) break;
    if (verdict == GifFrameSelector::Verdict::take) out.push_back(static_cast<int>(i));
  }
  return out;
}

TEST(GifFrameSelector, OneFramePerIntervalFromTheRangeStart) {
  // 30 fps source, 1.0 .. 2.0 s, 10 GIF frames a second: frames 30, 33, 36, ... 60 are taken
  // (frame 60 at 2000 ms is inside the half-millisecond allowance at the end).
  std::vector<double> times;
  for (int i = 0; i < 90; ++i) times.push_back(i * 1000.0 / 30.0);
  std::vector<int> expected;
  for (int i = 30; i <= 60; i += 3) expected.push_back(i);
  EXPECT_EQ(taken(GifFrameSelector(sec(1.0), sec(2.0), 10), times), expected);
}

TEST(GifFrameSelector, MissedSlotsAreSkippedNotFilled) {
  // Frames at 0, 250, 260, 301 ms: 0 takes slot 0; 250 takes the slot due at 0.1 and moves the due time
  // past 0.251 to 0.3; 260 is early and skipped; 301 takes the 0.3 slot.
  EXPECT_EQ(taken(GifFrameSelector(sec(0.0), sec(1.0), 10), {0, 250, 260, 301}), (std::vector<int>{0, 1, 3}));
  // A frame a hair before its due time still counts (the 1 ms slack) and half a millisecond before the
  // range start is still inside it.
  EXPECT_EQ(taken(GifFrameSelector(sec(0.0), sec(1.0), 10), {0, 99.5, 150}), (std::vector<int>{0, 1}));
  // The range opens at 499.5 ms: 499.6 is taken and 499.4 is not. In the next line the early frame
  // uses up no slot, so 520 still takes the first one.
  EXPECT_EQ(taken(GifFrameSelector(sec(0.5), sec(1.0), 10), {499.6, 499.4}), (std::vector<int>{0}));
  EXPECT_EQ(taken(GifFrameSelector(sec(0.5), sec(1.0), 10), {499.4, 520}), (std::vector<int>{1}));
}

TEST(GifFrameSelector, StopsAfterTheRangeEnd) {
  GifFrameSelector selector(sec(0.0), sec(1.0), 2);
  EXPECT_EQ(selector.consider(MediaTime::from_ms_double(0)), GifFrameSelector::Verdict::take);
  // The end allowance is inclusive: 1000.5 ms is still taken, while 1000.6 ends the selection.
  EXPECT_EQ(selector.consider(MediaTime::from_ms_double(1000.5)), GifFrameSelector::Verdict::take);
  EXPECT_EQ(selector.consider(MediaTime::from_ms_double(1000.6)), GifFrameSelector::Verdict::stop);
}

}  // namespace
}  // namespace tovenix::record
