#include "picture/png_encode.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <string>
#include <vector>

#include "picture/picture_test_support.h"

namespace tovenix::picture {
namespace {

using testing::decode_with_libpng;
using testing::noise_image;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct Chunks {
  std::vector<std::string> types;
  std::vector<std::uint8_t> idat;
};

// Splits the file into chunks, checking each chunk's CRC on the way.
Chunks read_chunks(const std::vector<std::uint8_t>& png) {
  Chunks chunks;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(&png[at]);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    EXPECT_EQ(be32(&png[at + 8 + length]), libdeflate_crc32(0, &png[at + 4], length + 4)) << type;
    if (type == "IDAT") chunks.idat.insert(chunks.idat.end(), &png[at + 8], &png[at + 8] + length);
    if (chunks.types.empty() || chunks.types.back() != type) chunks.types.push_back(type);
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  return chunks;
}

// The filter byte of each row, from the inflated image data.
std::vector<int> row_filters(const std::vector<std::uint8_t>& png, const RgbaImage& image) {
  const Chunks chunks = read_chunks(png);
  const std::size_t stride = std::size_t{image.width} * 4 + 1;
  std::vector<std::uint8_t> raw(stride * image.height);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::size_t got = 0;
  const auto result =
      libdeflate_zlib_decompress(d, chunks.idat.data(), chunks.idat.size(), raw.data(), raw.size(), &got);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
  EXPECT_EQ(got, raw.size());
  std::vector<int> filters;
  for (std::uint32_t y = 0; y < image.height; ++y) filters.push_back(raw[stride * y]);
  return filters;
}

TEST(EncodePng, LibpngReadsBackTheSamePixelsAsEightBitRgba) {
  std::vector<RgbaImage> images = {
      noise_image(1, 1, 1, false),   noise_image(2, 3, 2, false), noise_image(17, 5, 3, true),
      noise_image(300, 7, 4, false), noise_image(1, 40, 5, true),
  };
  // A screen-like picture with flat areas, edges and a gradient, and full transparency in a corner.
  RgbaImage screen{640, 360, std::vector<std::uint8_t>(640 * 360 * 4)};
  for (std::uint32_t y = 0; y < screen.height; ++y) {
    for (std::uint32_t x = 0; x < screen.width; ++x) {
      std::uint8_t* p = &screen.pixels[(std::size_t{y} * screen.width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x / 3), p[1] = (x / 40 + y / 30) % 2 ? 240 : 30,
      p[2] = static_cast<std::uint8_t>(y);
      p[3] = (x < 50 && y < 50) ? 0 : 255;
    }
  }
  images.push_back(screen);
  for (const RgbaImage& image : images) {
    auto png = encode_png(image);
    ASSERT_TRUE(png) << png.error();
    auto decoded = decode_with_libpng(*png);
    ASSERT_TRUE(decoded) << image.width << "x" << image.height;
    EXPECT_EQ(decoded->color_type, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(decoded->bit_depth, 8);
    EXPECT_EQ(decoded->interlace, PNG_INTERLACE_NONE);
    EXPECT_TRUE(decoded->image == image) << image.width << "x" << image.height;
    // Nothing but the critical chunks, IHDR first and IEND last.
    EXPECT_EQ(read_chunks(*png).types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Working memory of the call's own makes the same file as the kept buffer does.
    auto own = encode_png(image, PngMemory::Own);
    ASSERT_TRUE(own) << own.error();
    EXPECT_TRUE(*own == *png) << image.width << "x" << image.height;
  }
}

TEST(EncodePng, EachRowTakesTheFilterWithTheSmallestBytes) {
  // Row 0: a horizontal ramp, where Sub leaves constants (Paeth, with no row above, predicts the same,
  // and the first filter of equals is taken). Row 3: the noise of row 2 again, where Up leaves zeros.
  RgbaImage image = noise_image(64, 4, 9, false);
  for (std::uint32_t x = 0; x < 64; ++x) {
    for (int c = 0; c < 4; ++c) image.pixels[x * 4 + c] = static_cast<std::uint8_t>(x * 3 + c);
  }
  std::copy_n(&image.pixels[2 * 64 * 4], 64 * 4, &image.pixels[3 * 64 * 4]);
  auto png = encode_png(image);
  ASSERT_TRUE(png);
  const std::vector<int> filters = row_filters(*png, image);
  EXPECT_EQ(filters[0], 1);  // Sub
  EXPECT_EQ(filters[3], 2);  // Up
  // No row is left unfiltered: the choice is among Sub, Up, Average and Paeth only.
  for (int f : row_filters(*encode_png(noise_image(50, 30, 3, false)), noise_image(50, 30, 3, false))) {
    EXPECT_GE(f, 1);
    EXPECT_LE(f, 4);
  }
}

TEST(EncodePng, RefusesPicturesWithoutPixelsOrWithAWrongBuffer) {
  auto empty = encode_png(RgbaImage{0, 5, {}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "PNG needs a picture of at least 1 x 1 pixels; this one is 0 x 5.");
  EXPECT_FALSE(encode_png(RgbaImage{4, 0, {}}));
  EXPECT_FALSE(encode_png(RgbaImage{2, 2, std::vector<std::uint8_t>(15)}));
}

}  // namespace
}  // namespace tovenix::picture
