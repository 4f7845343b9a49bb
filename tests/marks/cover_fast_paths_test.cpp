// The blur and mosaic covers run on 16-bit window sums, divisions by multiplication and band sums;
// each is held here to a plain per-pixel reference on random pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "marks/box_blur.h"
#include "marks/canvas.h"
#include "marks/covers.h"
#include "marks/window_divider.h"

namespace tovenix::marks {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> out(n);
  // Runs of extreme values as well as noise, so that window sums reach their largest values.
  const int style = static_cast<int>(rng() % 3);
  for (auto& b : out) b = static_cast<std::uint8_t>(style == 0 ? rng() : style == 1 ? (rng() % 2) * 255 : 255 - rng() % 3);
  return out;
}

// One pass as the rule states it: the window's pixels one by one, positions past the edge taking
// the edge pixel, the sum divided and rounded down.
std::vector<std::uint8_t> reference_pass(const std::vector<std::uint8_t>& src, std::uint32_t w, std::uint32_t h,
                                         std::uint32_t radius, bool horizontal) {
  std::vector<std::uint8_t> out(src.size());
  const auto r = static_cast<std::int64_t>(radius);
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        std::uint64_t sum = 0;
        for (std::int64_t i = -r; i <= r; ++i) {
          const std::int64_t sx = horizontal ? std::clamp<std::int64_t>(x + i, 0, w - 1) : x;
          const std::int64_t sy = horizontal ? y : std::clamp<std::int64_t>(y + i, 0, h - 1);
          sum += src[static_cast<std::size_t>((sy * w + sx) * 4 + c)];
        }
        out[static_cast<std::size_t>((y * w + x) * 4 + c)] = static_cast<std::uint8_t>(sum / (2 * radius + 1));
      }
  return out;
}

TEST(WindowDivider, DividesEveryWindowSumExactly) {
  for (std::uint32_t taps = 1; taps <= 140; ++taps) {
    if (!WindowDivider::fits(taps)) continue;
    const WindowDivider divide(taps);
    for (std::uint32_t sum = 0; sum <= 255 * taps; ++sum)
      ASSERT_EQ(divide(static_cast<std::uint16_t>(sum)), sum / taps) << sum << " / " << taps;
  }
  EXPECT_TRUE(WindowDivider::fits(3));
  EXPECT_TRUE(WindowDivider::fits(127));
  EXPECT_FALSE(WindowDivider::fits(1));
  EXPECT_FALSE(WindowDivider::fits(4));
  EXPECT_FALSE(WindowDivider::fits(129));
}

TEST(BoxBlurPass, MatchesThePlainWindowForAnyRadius) {
  // Radii 1 to 63 take the 16-bit path (rows turned into strips of 16), others the plain one; sizes
  // around the strip height and below the radius reach every edge case of both.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    const std::uint32_t w = 1 + rng() % 40, h = 1 + rng() % 40;
    const std::uint32_t radius = trial % 10 == 0 ? 64 + rng() % 30 : rng() % 64;
    const bool horizontal = trial % 2 == 0;
    const auto src = random_bytes(std::size_t{w} * h * 4, rng);
    std::vector<std::uint8_t> out(src.size());
    box_blur_pass(src, out, w, h, radius, horizontal);
    ASSERT_EQ(out, reference_pass(src, w, h, radius, horizontal))
        << "trial " << trial << ": " << w << "x" << h << " radius " << radius << (horizontal ? " across" : " down");
  }
}

TEST(BlurCover, EqualsAHorizontalThenAVerticalPassOverACopy) {
  // The cover blurs in place through a ring of rows; areas taller than the ring, areas cut by the
  // frame's edges and amounts past the largest radius all give the two plain passes' result.
  std::mt19937 rng(9);
  Scratch scratch;
  for (int trial = 0; trial < 120; ++trial) {
    const std::uint32_t fw = 8 + rng() % 70, fh = 8 + rng() % 160;
    auto picture = random_bytes(std::size_t{fw} * fh * 4, rng);
    CoverMark cover;
    cover.mode = CoverMode::blur;
    cover.x = rng() % fw, cover.y = rng() % fh;
    cover.width = 1 + rng() % fw, cover.height = 1 + rng() % fh;
    cover.amount = trial % 7 == 0 ? 40 + rng() % 100 : rng() % 12;

    const std::uint32_t x1 = std::min(cover.x + cover.width, fw), y1 = std::min(cover.y + cover.height, fh);
    const std::uint32_t aw = x1 - cover.x, ah = y1 - cover.y;
    std::vector<std::uint8_t> area(std::size_t{aw} * ah * 4);
    for (std::uint32_t y = 0; y < ah; ++y)
      std::copy_n(&picture[((std::size_t{cover.y} + y) * fw + cover.x) * 4], std::size_t{aw} * 4, &area[std::size_t{y} * aw * 4]);
    const std::uint32_t radius = std::min<std::uint32_t>(std::max<std::uint32_t>(cover.amount, 1), 48);
    const auto blurred = reference_pass(reference_pass(area, aw, ah, radius, true), aw, ah, radius, false);
    auto expected = picture;
    for (std::uint32_t y = 0; y < ah; ++y)
      std::copy_n(&blurred[std::size_t{y} * aw * 4], std::size_t{aw} * 4, &expected[((std::size_t{cover.y} + y) * fw + cover.x) * 4]);

    draw_cover(Canvas{fw, fh, picture.data()}, cover, scratch);
    ASSERT_EQ(picture, expected) << "trial " << trial << ": area " << aw << "x" << ah << " radius " << radius;
  }
}

// Both passes as running sums with a division per value: the blur's plain form, quick enough for
// areas as large as screenshots have, where the per-pixel reference above would take too long.
std::vector<std::uint8_t> sliding_blur(const std::vector<std::uint8_t>& area, std::uint32_t w, std::uint32_t h,
                                       std::uint32_t radius) {
  const auto r = static_cast<std::int64_t>(radius);
  const auto pass = [&](const std::vector<std::uint8_t>& src, bool horizontal) {
    std::vector<std::uint8_t> out(src.size());
    const std::int64_t lines = horizontal ? h : w, length = horizontal ? w : h;
    for (std::int64_t line = 0; line < lines; ++line)
      for (int c = 0; c < 4; ++c) {
        const auto at = [&](std::int64_t i) -> std::size_t {
          const std::int64_t k = std::clamp<std::int64_t>(i, 0, length - 1);
          return static_cast<std::size_t>(((horizontal ? line * w + k : k * w + line) * 4) + c);
        };
        std::uint64_t sum = 0;
        for (std::int64_t i = -r; i <= r; ++i) sum += src[at(i)];
        for (std::int64_t i = 0; i < length; ++i) {
          out[at(i)] = static_cast<std::uint8_t>(sum / (2 * radius + 1));
          sum += src[at(i + r + 1)];
          sum -= src[at(i - r)];
        }
      }
    return out;
  };
  return pass(pass(area, true), false);
}

TEST(BlurCover, EqualsPlainRunningSumsOnScreenshotSizedAreas) {
  // Widths that are not a multiple of the four pixels turned at a time, heights that are not a
  // multiple of the sixteen rows blurred at a time nor of the ring, areas smaller than the radius,
  // and areas inside a wider frame.
  struct Case {
    std::uint32_t frame_w, frame_h, x, y, w, h, amount;
  };
  const Case cases[] = {
      {1000, 1000, 0, 0, 1000, 1000, 48}, {1100, 300, 37, 5, 997, 263, 48}, {640, 200, 3, 1, 633, 199, 12},
      {300, 90, 100, 20, 130, 61, 1},     {64, 64, 10, 10, 30, 20, 48},     {64, 64, 0, 0, 5, 3, 48},
      {200, 120, 11, 7, 3, 101, 48},      {90, 70, 2, 2, 81, 57, 47},
  };
  std::mt19937 rng(41);
  Scratch scratch;
  for (const Case& c : cases) {
    auto picture = random_bytes(std::size_t{c.frame_w} * c.frame_h * 4, rng);
    std::vector<std::uint8_t> area(std::size_t{c.w} * c.h * 4);
    for (std::uint32_t y = 0; y < c.h; ++y)
      std::copy_n(&picture[((std::size_t{c.y} + y) * c.frame_w + c.x) * 4], std::size_t{c.w} * 4, &area[std::size_t{y} * c.w * 4]);
    const auto blurred = sliding_blur(area, c.w, c.h, c.amount);
    auto expected = picture;
    for (std::uint32_t y = 0; y < c.h; ++y)
      std::copy_n(&blurred[std::size_t{y} * c.w * 4], std::size_t{c.w} * 4, &expected[((std::size_t{c.y} + y) * c.frame_w + c.x) * 4]);

    CoverMark cover;
    cover.mode = CoverMode::blur;
    cover.x = c.x, cover.y = c.y, cover.width = c.w, cover.height = c.h, cover.amount = c.amount;
    draw_cover(Canvas{c.frame_w, c.frame_h, picture.data()}, cover, scratch);
    ASSERT_EQ(picture, expected) << c.w << "x" << c.h << " in " << c.frame_w << "x" << c.frame_h << ", radius " << c.amount;
  }
}

TEST(MosaicCover, EqualsTheBlockMeansOfACopy) {
  std::mt19937 rng(13);
  Scratch scratch;
  for (int trial = 0; trial < 200; ++trial) {
    const std::uint32_t fw = 4 + rng() % 90, fh = 4 + rng() % 90;
    auto picture = random_bytes(std::size_t{fw} * fh * 4, rng);
    CoverMark cover;
    cover.mode = CoverMode::mosaic;
    cover.x = rng() % fw, cover.y = rng() % fh;
    cover.width = 1 + rng() % (2 * fw), cover.height = 1 + rng() % (2 * fh);
    cover.amount = trial % 9 == 0 ? 250 + rng() % 30 : rng() % 20;  // blocks past 257 rows sum in 64 bits

    const auto before = picture;
    auto expected = picture;
    const std::uint32_t x1 = std::min(cover.x + cover.width, fw), y1 = std::min(cover.y + cover.height, fh);
    const std::uint32_t block = cover.amount < 3 ? 2 : cover.amount;
    for (std::uint32_t by = cover.y; by < y1; by += block)
      for (std::uint32_t bx = cover.x; bx < x1; bx += block) {
        const std::uint32_t ex = std::min(bx + block, x1), ey = std::min(by + block, y1);
        for (int c = 0; c < 4; ++c) {
          std::uint64_t sum = 0;
          for (std::uint32_t y = by; y < ey; ++y)
            for (std::uint32_t x = bx; x < ex; ++x) sum += before[(std::size_t{y} * fw + x) * 4 + c];
          const auto mean = static_cast<std::uint8_t>(sum / (std::uint64_t{ex - bx} * (ey - by)));
          for (std::uint32_t y = by; y < ey; ++y)
            for (std::uint32_t x = bx; x < ex; ++x) expected[(std::size_t{y} * fw + x) * 4 + c] = mean;
        }
      }

    draw_cover(Canvas{fw, fh, picture.data()}, cover, scratch);
    ASSERT_EQ(picture, expected) << "trial " << trial << ": block " << block;
  }
}

}  // namespace
}  // namespace tovenix::marks
