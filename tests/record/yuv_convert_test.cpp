/*
 * Checks the RGBA to YUV 4:2:0 conversion against a floating-point BT.709 reference. The convert
 * helper allocates three planes, fills them with a marker byte and runs rgba_to_yuv420 on them;
 * one test compares random pixels with the reference formulas and looks for the marker after the
 * rows, the other compares flat colours with fixed integers. Both tests repeat the helper's stride
 * arithmetic when they index a plane, so w + 5 and w / 2 + 3 have to change in all those places
 * together.
 */
#include "record/yuv_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tovenix::record {
namespace {

// The BT.709 studio-range values in real numbers, from the matrix's own constants (Kr 0.2126, Kb 0.0722).
double luma_of(double r, double g, double b) { return 16 + 219.0 / 255 * (0.2126 * r + 0.7152 * g + 0.0722 * b); }
// 1.8556 is 2 * (1 - 0.0722), which brings blue minus luma to ±127.5 before 224 / 255 narrows it
// to ±112. Pure blue: 255 * 0.9278 / 1.8556 = 127.5, then 112, so 240.
double u_of(double r, double g, double b) { return 128 + 224.0 / 255 * (b - (0.2126 * r + 0.7152 * g + 0.0722 * b)) / 1.8556; }
double v_of(double r, double g, double b) { return 128 + 224.0 / 255 * (r - (0.2126 * r + 0.7152 * g + 0.0722 * b)) / 1.5748; }

struct Converted {
  std::vector<std::uint8_t> y, u, v;
};

Converted convert(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
  // Strides wider than the rows, so a write past a row's end or a wrong stride shows.
  const std::uint32_t ys = w + 5, cs = w / 2 + 3;
  // The filler 7 lies below 16, the lowest studio-range value, so an untouched byte cannot pass
  // for a converted sample.
  Converted out{std::vector<std::uint8_t>(std::size_t{ys} * h, 7), std::vector<std::uint8_t>(std::size_t{cs} * h / 2, 7),
                std::vector<std::uint8_t>(std::size_t{cs} * h / 2, 7)};
  rgba_to_yuv420(rgba.data(), std::ptrdiff_t{w} * 4, w, h, YuvPlanes{out.y.data(), out.u.data(), out.v.data(), ys, cs, cs});
  return out;
}

TEST(YuvConvert, EverySampleIsWithinOneOfTheMatrixAndTheRowsStayInTheirPlanes) {
  std::mt19937 random(29);
  // Widths that are all whole groups of eight pixels, none, and both with a rest.
  for (const std::uint32_t w : {2u, 6u, 16u, 18u, 1282u}) {
    const std::uint32_t h = 6;
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    // Alpha is random as well while the reference ignores it, so alpha leaking into a sample shows
    // as a miss.
    for (auto& byte : rgba) byte = static_cast<std::uint8_t>(random());
    const Converted out = convert(rgba, w, h);
    const std::uint32_t ys = w + 5, cs = w / 2 + 3;
    const auto px = [&](std::uint32_t x, std::uint32_t y, int c) { return static_cast<double>(rgba[(std::size_t{y} * w + x) * 4 + c]); };
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x)
        ASSERT_NEAR(out.y[y * ys + x], luma_of(px(x, y, 0), px(x, y, 1), px(x, y, 2)), 1.0) << w << " at " << x << "," << y;
      for (std::uint32_t x = w; x < ys; ++x) ASSERT_EQ(out.y[y * ys + x], 7) << "past the row, width " << w;
    }
    for (std::uint32_t y = 0; y < h / 2; ++y) {
      for (std::uint32_t x = 0; x < w / 2; ++x) {
        double r = 0, g = 0, b = 0;
        // One chroma sample stands for the mean of a 2x2 block: sample (1, 0) covers pixels 2 and
        // 3 of rows 0 and 1.
        for (const auto& [dx, dy] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}, {1u, 1u}}) {
          r += px(2 * x + dx, 2 * y + dy, 0) / 4;
          g += px(2 * x + dx, 2 * y + dy, 1) / 4;
          b += px(2 * x + dx, 2 * y + dy, 2) / 4;
        }
        ASSERT_NEAR(out.u[y * cs + x], u_of(r, g, b), 1.0) << w << " at " << x << "," << y;
        ASSERT_NEAR(out.v[y * cs + x], v_of(r, g, b), 1.0) << w << " at " << x << "," << y;
      }
      for (std::uint32_t x = w / 2; x < cs; ++x) ASSERT_EQ(out.u[y * cs + x], 7) << "past the colour row, width " << w;
    }
  }
}

TEST(YuvConvert, BlackWhiteAndThePrimariesLandOnTheStudioRangeValues) {
  // {r, g, b} → {y, u, v}, in the eight-pixel body (width 16) and in the rest (width 2).
  struct Case {
    std::uint8_t rgb[3];
    std::uint8_t yuv[3];
  };
  // Exact values, rounded to nearest: red has luma 16 + 219 * 0.2126 = 62.56, so 63.
  const Case cases[] = {{{0, 0, 0}, {16, 128, 128}},     {{255, 255, 255}, {235, 128, 128}},
                        {{255, 0, 0}, {63, 102, 240}},   {{0, 255, 0}, {173, 42, 26}},
                        {{0, 0, 255}, {32, 240, 118}}};
  for (const Case& c : cases) {
    for (const std::uint32_t w : {2u, 16u}) {
      std::vector<std::uint8_t> rgba(std::size_t{w} * 2 * 4);
      for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = c.rgb[0], rgba[i + 1] = c.rgb[1], rgba[i + 2] = c.rgb[2];
      const Converted out = convert(rgba, w, 2);
      EXPECT_EQ(out.y[0], c.yuv[0]) << int{c.rgb[0]} << "," << int{c.rgb[1]} << "," << int{c.rgb[2]} << " width " << w;
      // The last luma sample of the second row, one stride down: index 36 for width 16.
      EXPECT_EQ(out.y[w + 5 + w - 1], c.yuv[0]);
      EXPECT_EQ(out.u[w / 2 - 1], c.yuv[1]) << int{c.rgb[0]} << "," << int{c.rgb[1]} << "," << int{c.rgb[2]} << " width " << w;
      EXPECT_EQ(out.v[w / 2 - 1], c.yuv[2]) << int{c.rgb[0]} << "," << int{c.rgb[1]} << "," << int{c.rgb[2]} << " width " << w;
    }
  }
}

}  // namespace
}  // namespace tovenix::record
