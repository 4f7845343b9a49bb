// The ink extent of a word inside the engine's box, on dark-on-light and light-on-dark pictures.

#include "platform/linux/ink_bounds.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovenix::platform::linux {
namespace {

// A 24 x 12 picture of `paper` with a 4 x 6 block of `ink` at (3, 2) and a lighter smudge at (15, 5).
std::vector<std::uint8_t> picture(std::uint8_t paper, std::uint8_t ink) {
  std::vector<std::uint8_t> grey(24 * 12, paper);
  for (int y = 2; y < 8; ++y)
    for (int x = 3; x < 7; ++x) grey[y * 24 + x] = ink;
  grey[5 * 24 + 15] = static_cast<std::uint8_t>((paper * 7 + ink) / 8);
  return grey;
}

TEST(InkBounds, ShrinksTheBoxToTheInkOnEitherAppearance) {
  // The box reaches past the ink (as Tesseract's box of a CJK character takes in the blank after it).
  const PixelBox box{0, 0, 12, 12};
  EXPECT_EQ(ink_bounds(picture(255, 0), 24, 12, box), (PixelBox{3, 2, 7, 8}));
  EXPECT_EQ(ink_bounds(picture(20, 230), 24, 12, box), (PixelBox{3, 2, 7, 8}));
  // A box that holds only part of the ink keeps to it.
  EXPECT_EQ(ink_bounds(picture(255, 0), 24, 12, {5, 0, 12, 12}), (PixelBox{5, 2, 7, 8}));
}

TEST(InkBounds, KeepsBoxesWithoutInkAndClampsToThePicture) {
  const auto grey = picture(255, 0);
  // Blank paper, a faint smudge only, a box too small to judge: unchanged.
  EXPECT_EQ(ink_bounds(grey, 24, 12, {9, 0, 14, 12}), (PixelBox{9, 0, 14, 12}));
  EXPECT_EQ(ink_bounds(grey, 24, 12, {13, 3, 18, 8}), (PixelBox{13, 3, 18, 8}));
  EXPECT_EQ(ink_bounds(grey, 24, 12, {3, 2, 5, 3}), (PixelBox{3, 2, 5, 3}));
  // A box reaching outside the picture is read inside it.
  EXPECT_EQ(ink_bounds(grey, 24, 12, {-5, -5, 9, 40}), (PixelBox{3, 2, 7, 8}));
  EXPECT_EQ(ink_bounds(grey, 24, 12, {30, 0, 40, 12}), (PixelBox{24, 0, 24, 12}));
}

}  // namespace
}  // namespace tovenix::platform::linux
