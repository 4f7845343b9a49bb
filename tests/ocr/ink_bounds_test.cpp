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

// A 32 x 12 line: a CJK-like block at x 2 to 9, a blank of four columns, then a Latin-like word of two
// letters (x 14 to 16 and 18 to 21, a one-column blank between them).
std::vector<std::uint8_t> line_picture(std::uint8_t paper, std::uint8_t ink) {
  std::vector<std::uint8_t> grey(32 * 12, paper);
  for (int y = 2; y < 10; ++y) {
    for (int x : {2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 18, 19, 20, 21}) grey[y * 32 + x] = ink;
  }
  return grey;
}

TEST(PartTouchingWords, CutsOverlappingNeighboursAtTheBlankBetweenThem) {
  struct Case {
    const char* what;
    PixelBox a, b;
    PixelBox want_a, want_b;
  };
  const Case cases[] = {
      // Each of the engine's boxes reaches a few pixels into the other word.
      {"overlapping", {1, 0, 16, 12}, {7, 0, 23, 12}, {1, 0, 10, 12}, {14, 0, 23, 12}},
      {"touching", {1, 0, 12, 12}, {12, 0, 23, 12}, {1, 0, 10, 12}, {14, 0, 23, 12}},
      // Boxes with a gap between them are the engine's own blank: left alone.
      {"apart", {1, 0, 11, 12}, {13, 0, 23, 12}, {1, 0, 11, 12}, {13, 0, 23, 12}},
      // Inside one ink run there is no blank to cut at.
      {"no blank", {1, 0, 6, 12}, {5, 0, 10, 12}, {1, 0, 6, 12}, {5, 0, 10, 12}},
      // The only blank near them would leave the second word a sliver of its box: it lies past the pair.
      {"sliver", {1, 0, 10, 12}, {9, 0, 16, 12}, {1, 0, 10, 12}, {9, 0, 16, 12}},
  };
  for (const auto& [paper, ink] : {std::pair{255, 0}, {20, 230}}) {
    const auto grey = line_picture(std::uint8_t(paper), std::uint8_t(ink));
    for (const Case& c : cases) {
      std::vector<PixelBox> words = {c.a, c.b};
      part_touching_words(grey, 32, 12, words);
      EXPECT_EQ(words[0], c.want_a) << c.what;
      EXPECT_EQ(words[1], c.want_b) << c.what;
    }
  }
  // Cut apart, the ink of each word no longer holds a sliver of its neighbour.
  const auto grey = line_picture(255, 0);
  std::vector<PixelBox> words = {{1, 0, 16, 12}, {7, 0, 23, 12}};
  part_touching_words(grey, 32, 12, words);
  EXPECT_EQ(ink_bounds(grey, 32, 12, words[0]), (PixelBox{2, 2, 10, 10}));
  EXPECT_EQ(ink_bounds(grey, 32, 12, words[1]), (PixelBox{14, 2, 22, 10}));
}

}  // namespace
}  // namespace tovenix::platform::linux
