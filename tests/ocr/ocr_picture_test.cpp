#include <gtest/gtest.h>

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
  const RgbaImage big = prepare_ocr_picture(picture, 1.0);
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
  const RgbaImage same = prepare_ocr_picture(picture, 2.0);
  EXPECT_EQ(same, picture);
}

}  // namespace
}  // namespace tovenix::ocr
