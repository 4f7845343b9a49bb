// The content of a picture, without its blank margins, as the engine is given it.

#include "ocr/content_box.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovenix::ocr {
namespace {

struct Block {
  std::uint32_t x, y, w, h;
  std::uint8_t value;
};

// A 40 x 30 picture of grey `paper` with one block of grey `block.value`.
RgbaImage picture(std::uint8_t paper, Block block) {
  RgbaImage image{40, 30, std::vector<std::uint8_t>(40 * 30 * 4, 255)};
  for (std::uint32_t y = 0; y < 30; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) {
      const bool in = x >= block.x && x < block.x + block.w && y >= block.y && y < block.y + block.h;
      std::uint8_t* p = image.pixels.data() + (std::size_t(y) * 40 + x) * 4;
      p[0] = p[1] = p[2] = in ? block.value : paper;
    }
  }
  return image;
}

TEST(ContentBox, BoxesWhatDiffersFromTheBackgroundWithAMargin) {
  struct Case {
    const char* name;
    std::uint8_t paper;
    Block block;
    FrameRect box;
  };
  const Case cases[] = {
      {"dark text on white", 255, {10, 8, 5, 4, 0}, {6, 4, 13, 12}},
      {"light text on a dark theme", 30, {10, 8, 5, 4, 220}, {6, 4, 13, 12}},
      {"kept inside the picture", 255, {0, 0, 3, 3, 0}, {0, 0, 7, 7}},
      {"up to the far corner", 255, {36, 26, 4, 4, 0}, {32, 22, 8, 8}},
      {"a blank picture is kept whole", 255, {0, 0, 0, 0, 0}, {0, 0, 40, 30}},
      {"a trace of colour is background", 255, {10, 8, 5, 4, 248}, {0, 0, 40, 30}},
      {"content reaching every edge", 255, {0, 0, 40, 12, 0}, {0, 0, 40, 16}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_box(picture(c.paper, c.block), 4), c.box) << c.name;
  }
}

TEST(ContentBox, CutsThePictureAndMarginGrowsWithTheDisplayScale) {
  const RgbaImage whole = picture(255, {10, 8, 5, 4, 0});
  const FrameRect box = content_box(whole, 4);
  const RgbaImage part = content_of(whole, box);
  ASSERT_EQ(part.width, box.width);
  ASSERT_EQ(part.height, box.height);
  EXPECT_TRUE(part.well_formed());
  for (std::uint32_t y = 0; y < part.height; ++y) {
    for (std::uint32_t x = 0; x < part.width; ++x) {
      const std::size_t from = (std::size_t(y + box.y) * whole.width + x + box.x) * 4;
      ASSERT_EQ(part.pixels[(std::size_t(y) * part.width + x) * 4], whole.pixels[from]) << x << "," << y;
    }
  }
  EXPECT_EQ(content_of(whole, {0, 0, 40, 30}), whole);
  // In the picture the engine reads: half as many pixels of a picture that is doubled first.
  EXPECT_EQ(content_margin(1.0, 1), kContentMargin);
  EXPECT_EQ(content_margin(1.0, 2), kContentMargin / 2);
  EXPECT_EQ(content_margin(2.0, 1), 2 * kContentMargin);
  EXPECT_EQ(content_margin(std::numeric_limits<double>::quiet_NaN(), 1), kContentMargin);
}

TEST(ContentBox, CountsEachRowsStrokesAndNothingOnBlankRows) {
  // White paper; row 1 holds two dark strokes, row 2 a dark bar across the picture, row 3 a faint
  // trace the background may have.
  RgbaImage image{8, 5, std::vector<std::uint8_t>(8 * 5 * 4, 255)};
  const auto paint = [&](std::uint32_t x, std::uint32_t y, std::uint8_t v) {
    std::fill_n(image.pixels.begin() + (std::size_t(y) * 8 + x) * 4, 3, v);
  };
  for (std::uint32_t x : {1u, 2u, 5u}) paint(x, 1, 0);
  for (std::uint32_t x = 0; x < 8; ++x) paint(x, 2, 30);
  paint(4, 3, 250);
  EXPECT_EQ(content_per_row(image), (std::vector<std::uint32_t>{0, 2, 1, 0, 0}));
}

}  // namespace
}  // namespace tovenix::ocr
