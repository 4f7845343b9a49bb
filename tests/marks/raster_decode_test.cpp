#include "marks/raster_decode.h"

#include <gtest/gtest.h>

#include "marks/base64.h"
#include "marks/png_decode.h"
#include "test_images.h"

namespace tovenix::marks {
namespace {

using testing::base64;
using testing::encode_png;

TEST(DecodeBase64, AcceptsOnlyCanonicalText) {
  EXPECT_EQ(*decode_base64("AQID"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(*decode_base64("AQI="), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(*decode_base64("AQ=="), (std::vector<std::uint8_t>{1}));
  EXPECT_TRUE(decode_base64("")->empty());
  for (const char* bad : {"AQ", "AQI", "AR==", "AQJ=", "A===", "====", "AQ=D", "AQ\nD", "AQ-_", "AQID===="})
    EXPECT_FALSE(decode_base64(bad)) << bad;
}

TEST(DecodeRaster, RawRowsMustMatchTheSizeExactly) {
  const std::vector<std::uint8_t> two_pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  auto ok = decode_raster(base64(two_pixels), 2, 1);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->rgba, two_pixels);
  EXPECT_FALSE(decode_raster(base64({1, 2, 3, 4, 5, 6, 7}), 2, 1));  // one byte short
  EXPECT_FALSE(decode_raster(base64(two_pixels), 1, 1));
  EXPECT_FALSE(decode_raster(base64(two_pixels), 0, 2));
}

TEST(DecodeRaster, APngKeepsItsOwnSize) {
  std::vector<std::uint8_t> rgba(10 * 5 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i);
  auto decoded = decode_raster(base64(encode_png(10, 5, rgba)), 3, 3);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 10u);
  EXPECT_EQ(decoded->height, 5u);
  EXPECT_EQ(decoded->rgba, rgba);

  auto broken = encode_png(10, 5, rgba);
  broken.resize(broken.size() / 2);
  EXPECT_FALSE(decode_raster(base64(broken), 10, 5));
}

TEST(DecodePng, RefusesAHugeDeclaredSizeBeforeDecoding) {
  // A valid 1x1 file whose header is rewritten to claim 60000 x 60000 pixels: ~14 GB of RGBA.
  auto png = encode_png(1, 1, {0, 0, 0, 255});
  const std::uint8_t huge[4] = {0x00, 0x00, 0xEA, 0x60};  // 60000, big-endian
  std::copy(huge, huge + 4, png.begin() + 16);
  std::copy(huge, huge + 4, png.begin() + 20);
  EXPECT_FALSE(decode_png_rgba(png, 32768, 1u << 26));
  // Within each side's bound but above the pixel bound.
  auto wide = encode_png(1, 1, {0, 0, 0, 255});
  const std::uint8_t side[4] = {0x00, 0x00, 0x40, 0x00};  // 16384
  std::copy(side, side + 4, wide.begin() + 16);
  std::copy(side, side + 4, wide.begin() + 20);
  EXPECT_FALSE(decode_png_rgba(wide, 32768, 1u << 26));
}

TEST(BuildTextRaster, DecodesShadowFirstAndNamesTheFailingRaster) {
  const std::string pixel = base64({9, 9, 9, 255});
  auto both = build_text_raster(10, 20, 1, 1, pixel, base64({0, 0, 0, 128}), 12, 22);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].x, 12);
  EXPECT_EQ((*both)[0].pixels[3], 128);
  EXPECT_EQ((*both)[1].x, 10);

  EXPECT_TRUE(build_text_raster(0, 0, 1, 1, "", "", 0, 0)->empty());
  EXPECT_EQ(build_text_raster(0, 0, 1, 1, pixel, "AAAA", 0, 0).error(),
            "The text shadow raster did not come back in one piece.");
  EXPECT_EQ(build_text_raster(0, 0, 2, 1, pixel, "", 0, 0).error(),
            "The text raster did not come back in one piece.");
}

}  // namespace
}  // namespace tovenix::marks
