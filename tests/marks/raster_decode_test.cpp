/*
 * Checks how base64 text becomes RGBA pixels by two routes: raw rows, whose byte count must fit
 * the stated size, and PNG files, which bring their own size. Inputs come from the test encoders,
 * so the expected pixels are known exactly. The last two cases call the PNG decoder directly with
 * its size limits, and the builder that turns a text raster and its shadow into a list.
 */
#include "marks/raster_decode.h"

#include <gtest/gtest.h>

#include "marks/png_decode.h"
#include "test_images.h"

namespace tovenix::marks {
namespace {

using testing::base64;
using testing::encode_png;
using testing::encode_png_as;

TEST(DecodeRaster, RawRowsMustMatchTheSizeExactly) {
  const std::vector<std::uint8_t> two_pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  // 2 x 1 pixels at 4 bytes each need 8 bytes. The 1 x 1 call below needs only 4, so surplus bytes
  // are refused as well as missing ones.
  auto ok = decode_raster(base64(two_pixels), 2, 1);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->rgba, two_pixels);
  EXPECT_FALSE(decode_raster(base64({1, 2, 3, 4, 5, 6, 7}), 2, 1));  // one byte short
  EXPECT_FALSE(decode_raster(base64(two_pixels), 1, 1));
  EXPECT_FALSE(decode_raster(base64(two_pixels), 0, 2));
}

TEST(DecodeRaster, APngKeepsItsOwnSize) {
  std::vector<std::uint8_t> rgba(10 * 5 * 4);
  // The 200 bytes run from 0 to 199 without a repeat, so a swapped channel, shifted row or altered
  // alpha would show.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i);
  // The 3 x 3 passed here is overruled by the 10 x 5 in the file.
  auto decoded = decode_raster(base64(encode_png(10, 5, rgba)), 3, 3);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 10u);
  EXPECT_EQ(decoded->height, 5u);
  EXPECT_EQ(decoded->rgba, rgba);

  auto broken = encode_png(10, 5, rgba);
  broken.resize(broken.size() / 2);
  EXPECT_FALSE(decode_raster(base64(broken), 10, 5));
}

// Pages may hand over rasters in any PNG form; each comes out as 8-bit RGBA, opaque where the file has
// no alpha.
TEST(DecodeRaster, APngOfAnyColourTypeBecomesRgba) {
  // 16-bit samples come out as their high byte (0xABCD gives 0xAB). The palette row stores indexes
  // 1, 0, so the second entry comes out first.
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> rgba;
  } cases[] = {
      {"grey", encode_png_as(2, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 200}), {10, 10, 10, 255, 200, 200, 200, 255}},
      {"grey and alpha", encode_png_as(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 128, 200, 0}),
       {10, 10, 10, 128, 200, 200, 200, 0}},
      {"RGB", encode_png_as(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}},
      {"16-bit RGB", encode_png_as(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}),
       {0x12, 0xAB, 0xFF, 255}},
      {"palette", encode_png_as(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{9, 8, 7}, {60, 70, 80}}),
       {60, 70, 80, 255, 9, 8, 7, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    auto decoded = decode_raster(base64(c.file), 1, 1);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width * decoded->height * 4, c.rgba.size());
    EXPECT_EQ(decoded->rgba, c.rgba);
  }
}

TEST(DecodePng, RefusesAHugeDeclaredSizeBeforeDecoding) {
  // A valid 1x1 file whose header is rewritten to claim 60000 x 60000 pixels: ~14 GB of RGBA.
  auto png = encode_png(1, 1, {0, 0, 0, 255});
  const std::uint8_t huge[4] = {0x00, 0x00, 0xEA, 0x60};  // 60000, big-endian
  // Width starts at byte 16, after the 8-byte signature and the chunk's 4-byte length and 4-byte
  // type; height follows at 20.
  std::copy(huge, huge + 4, png.begin() + 16);
  std::copy(huge, huge + 4, png.begin() + 20);
  EXPECT_FALSE(decode_png_rgba(png, 32768, 1u << 26));
  // Within each side's bound but above the pixel bound.
  auto wide = encode_png(1, 1, {0, 0, 0, 255});
  // 16384 x 16384 is 2^28 pixels, four times the 2^26 passed as the bound.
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
  // Four base64 characters carry three bytes, one short of a 1 x 1 raster.
  EXPECT_EQ(build_text_raster(0, 0, 1, 1, pixel, "AAAA", 0, 0).error(),
            "The text shadow raster did not come back in one piece.");
  EXPECT_EQ(build_text_raster(0, 0, 2, 1, pixel, "", 0, 0).error(),
            "The text raster did not come back in one piece.");
}

}  // namespace
}  // namespace tovenix::marks
