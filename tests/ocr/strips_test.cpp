/*
 * Pins the strip arithmetic for pictures too long to read in one piece: where the cuts fall, how
 * boxes given as fractions of a strip become fractions of the whole picture, and which lines
 * survive when neighbouring strips read the same one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ocr/strips.h"

namespace tovenix::ocr {
namespace {

TEST(OcrStrips, CutsLongPicturesAlongTheLongerSide) {
  struct Row {
    std::uint32_t w, h;
    bool along_y;
    std::vector<Strip> strips;
  };
  // Strips start 3920 pixels apart and share 80 with the next; the last takes the remainder, as in
  // 9000 - 7840 = 1160. Equal sides count as along y.
  const Row rows[] = {
      {1200, 9000, true, {{0, 4000}, {3920, 4000}, {7840, 1160}}},
      {10000, 3000, false, {{0, 4000}, {3920, 4000}, {7840, 2160}}},
      {8001, 8001, true, {{0, 4000}, {3920, 4000}, {7840, 161}}},
      {4001, 10, false, {{0, 4000}, {3920, 81}}},
      {4000, 4000, true, {{0, 4000}}},
      {1200, 30000, true, {{0, 4000}, {3920, 4000}, {7840, 4000}, {11760, 4000}, {15680, 4000}, {19600, 4000},
                           {23520, 4000}, {27440, 2560}}},
  };
  for (const Row& r : rows) {
    const StripPlan plan = plan_strips(r.w, r.h);
    EXPECT_EQ(plan.along_y, r.along_y) << r.w << "x" << r.h;
    EXPECT_EQ(plan.strips, r.strips) << r.w << "x" << r.h;
  }
  EXPECT_TRUE(fits_one_piece(4000, 4000));
  EXPECT_FALSE(fits_one_piece(4001, 10));
}

TEST(OcrStrips, MapsStripFractionsOntoTheWholePicture) {
  const StripPlan plan = plan_strips(1200, 9000);
  std::vector<RecognizedLine> lines = {{"a", 1, 0.2f, 0.5f, 0.5f, 0.01f}};
  // Strip 1 starts at 3920, so y becomes (3920 + 0.5 * 4000) / 9000, about 0.658; height is scaled
  // without the offset.
  map_strip_lines(lines, plan, plan.strips[1], 1200, 9000);
  EXPECT_FLOAT_EQ(lines[0].y, 3920.0f / 9000 + 0.5f * (4000.0f / 9000));
  EXPECT_FLOAT_EQ(lines[0].height, 0.01f * (4000.0f / 9000));
  EXPECT_FLOAT_EQ(lines[0].x, 0.2f);
  EXPECT_FLOAT_EQ(lines[0].width, 0.5f);
}

TEST(OcrStrips, KeepsALineReadTwiceInTheOverlapOnce) {
  // The first and third boxes share 0.003 of their 0.004 height, and the blanks around the text do
  // not keep them apart.
  std::vector<RecognizedLine> lines = {
      {"Total", 1, 0.1f, 0.440f, 0.2f, 0.004f},
      {"Other", 1, 0.1f, 0.444f, 0.2f, 0.004f},
      {" Total ", 1, 0.1f, 0.441f, 0.2f, 0.004f},  // the later strip's copy, shifted a little
      {"Total", 1, 0.1f, 0.800f, 0.2f, 0.004f},    // the same text elsewhere stays
      {"Total", 1, NAN, 0.440f, 0.2f, 0.004f},     // NaN x: the kept line's left edge is used
  };
  const auto kept = merge_strip_lines(lines);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].text, "Total");
  EXPECT_FLOAT_EQ(kept[0].y, 0.440f);
  EXPECT_EQ(kept[1].text, "Other");
  EXPECT_FLOAT_EQ(kept[2].y, 0.800f);
}

TEST(OcrStrips, OverlapUnderHalfTheSmallerBoxIsTwoLines) {
  // The x boxes share 0.09 of 0.2, or 45 %. Lines without text stay even when their boxes
  // coincide.
  std::vector<RecognizedLine> lines = {{"x", 1, 0.0f, 0.0f, 0.2f, 0.1f}, {"x", 1, 0.11f, 0.0f, 0.2f, 0.1f},
                                       {"", 1, 0, 0, 1, 1}, {"", 1, 0, 0, 1, 1}};
  EXPECT_EQ(merge_strip_lines(lines).size(), 4u);
}

}  // namespace
}  // namespace tovenix::ocr
