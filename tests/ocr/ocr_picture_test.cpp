#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "ocr/ocr_picture.h"

namespace tovenix::ocr {
namespace {

TEST(OcrPicture, DoublesOnlySmallPicturesOnUnscaledDisplays) {
  EXPECT_EQ(enlargement_factor(1600, 625, 1.0), 2);
  EXPECT_EQ(enlargement_factor(1601, 100, 1.0), 1);
  EXPECT_EQ(enlargement_factor(1000, 1001, 1.0), 1);
  EXPECT_EQ(enlargement_factor(1280, 720, 1.0), 2);
  EXPECT_EQ(enlargement_factor(1280, 720, 1.5), 1);
  EXPECT_EQ(enlargement_factor(100, 100, 1.0000001), 1);
  EXPECT_EQ(enlargement_factor(100, 100, 0.5), 2);
}

TEST(OcrPicture, LanczosDoublingKeepsFlatAreasAndSharpEdges) {
  // A 6 x 4 picture: left half black, right half white, alpha 255.
  RgbaImage picture{6, 4, {}};
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      const std::uint8_t v = x < 3 ? 0 : 255;
      picture.pixels.insert(picture.pixels.end(), {v, v, v, 255});
    }
  }
  const RgbaImage big = enlarge_by(picture, enlargement_factor(6, 4, 1.0));
  ASSERT_EQ(big.width, 12u);
  ASSERT_EQ(big.height, 8u);
  ASSERT_TRUE(big.well_formed());
  const auto at = [&](int x, int y, int c) { return big.pixels[(std::size_t(y) * 12 + x) * 4 + c]; };
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(at(0, y, 0), 0);
    EXPECT_EQ(at(11, y, 0), 255);
    EXPECT_EQ(at(3, y, 3), 255);
    // Around the edge the filter rings a little past black and white; bytes are clamped, never wrapped.
    EXPECT_LT(at(5, y, 0), 128);
    EXPECT_GT(at(6, y, 0), 128);
  }
  const RgbaImage same = enlarge_by(picture, enlargement_factor(6, 4, 2.0));
  EXPECT_EQ(same, picture);
}

// The filter written out as its definition: each output pixel's centre mapped back onto the source
// (2k and 2k + 1 sit at k - 0.25 and k + 0.25), six taps either way weighted by the normalised Lanczos
// kernel, edges repeated, across and then down in double precision.
RgbaImage lanczos_by_definition(const RgbaImage& in) {
  const auto kernel = [](double x) {
    if (x == 0) return 1.0;
    if (std::fabs(x) >= 3) return 0.0;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
  };
  const int w = int(in.width), h = int(in.height), ow = 2 * w, oh = 2 * h;
  const auto taps = [&](int out, int size, auto&& at) {
    const double centre = out / 2 + (out % 2 ? 0.25 : -0.25);
    const int first = int(std::floor(centre)) - 2;
    double sum = 0, weight_sum = 0;
    for (int t = 0; t < 6; ++t) {
      const double weight = kernel(first + t - centre);
      sum += weight * at(std::clamp(first + t, 0, size - 1));
      weight_sum += weight;
    }
    return sum / weight_sum;
  };
  std::vector<double> across(std::size_t(ow) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < ow; ++x)
      for (int c = 0; c < 4; ++c)
        across[(std::size_t(y) * ow + x) * 4 + c] =
            taps(x, w, [&](int sx) { return double(in.pixels[(std::size_t(y) * w + sx) * 4 + c]); });
  RgbaImage out{std::uint32_t(ow), std::uint32_t(oh), std::vector<std::uint8_t>(std::size_t(ow) * oh * 4)};
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x)
      for (int c = 0; c < 4; ++c) {
        const double v = taps(y, h, [&](int sy) { return across[(std::size_t(sy) * ow + x) * 4 + c]; });
        out.pixels[(std::size_t(y) * ow + x) * 4 + c] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
      }
  return out;
}

TEST(OcrPicture, LanczosDoublingMatchesTheFilterByDefinition) {
  // Noise puts every tap of every pixel to work; the small and odd sizes make edge taps of the rows and
  // columns reach past both ends at once.
  std::mt19937 random(7);
  for (const auto& [w, h] : {std::pair{37u, 23u}, std::pair{1u, 1u}, std::pair{2u, 7u}, std::pair{9u, 1u}}) {
    RgbaImage picture{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (std::uint8_t& byte : picture.pixels) byte = std::uint8_t(random());
    const RgbaImage fast = enlarge_twice_lanczos3(picture);
    const RgbaImage slow = lanczos_by_definition(picture);
    ASSERT_EQ(fast.width, slow.width);
    ASSERT_EQ(fast.height, slow.height);
    int worst = 0;
    for (std::size_t i = 0; i < fast.pixels.size(); ++i) worst = std::max(worst, std::abs(fast.pixels[i] - slow.pixels[i]));
    // Single-precision sums round a half-way value now and then the other way; nothing more.
    EXPECT_LE(worst, 1) << w << "x" << h;
  }
}

TEST(OcrPicture, TellsTheEngineHowDenseThePictureIs) {
  struct Row {
    double scale;
    int factor, pixels_per_inch;
  };
  const Row rows[] = {{1.0, 1, 96}, {1.0, 2, 192}, {0.5, 2, 192}, {1.25, 1, 120}, {2.0, 1, 192},
                      {std::nan(""), 1, 96}, {0.0, 2, 192}, {1e9, 1, 768}};
  for (const Row& r : rows) EXPECT_EQ(ocr_pixels_per_inch(r.scale, r.factor), r.pixels_per_inch) << r.scale << " " << r.factor;
}

}  // namespace
}  // namespace tovenix::ocr
