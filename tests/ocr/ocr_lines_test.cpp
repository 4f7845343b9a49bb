#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ocr/ocr_lines.h"

namespace tovenix::ocr {
namespace {

RecognizedLine line(const char* text, float x, float y, float w, float h) { return {text, 1.0f, x, y, w, h}; }

std::vector<std::string> texts(const std::vector<RecognizedLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(OcrLines, JoinsWordsWithABlankOnlyPastTheGapThreshold) {
  // Height 10: the threshold is 1.8 (as a float); a gap must be larger to get a blank.
  EXPECT_EQ(join_words({{"a", 0, 0, 1, 10}, {"b", 2.8f, 0, 5, 10}}), "ab");
  EXPECT_EQ(join_words({{"a", 0, 0, 1, 10}, {"b", 2.81f, 0, 5, 10}}), "a b");
  // Between two CJK characters no blank goes, however far apart their ink is; next to Latin text the
  // gap decides.
  EXPECT_EQ(join_words({{"截图", 0, 0, 20, 10}, {"时", 25, 0, 10, 10}, {"Room", 40, 0, 20, 10}, {"402", 70, 0, 10, 10},
                        {"讨论。", 81, 0, 30, 10}}),
            "截图时 Room 402讨论。");
  // Touching and overlapping boxes join without one; a NaN gap adds none; NaN heights are ignored.
  EXPECT_EQ(join_words({{"中", 0, 0, 10, 10}, {"文", 9, 0, 10, 10}, {"字", NAN, 0, 10, NAN}}), "中文字");
  EXPECT_EQ(join_words({}), "");
}

TEST(OcrLines, TurnsBoxesBackByTheTextAngle) {
  EXPECT_EQ(rotate_box({0, 0, 10, 10}, 0, 200, 100), (BoxF{0, 0, 10, 10}));
  EXPECT_EQ(rotate_box({0, 0, 10, 10}, 30, 0, 100), (BoxF{0, 0, 10, 10}));
  const BoxF turned = rotate_box({0, 0, 10, 10}, 90, 200, 100);
  EXPECT_NEAR(turned.x, 140, 1e-4);
  EXPECT_NEAR(turned.y, -50, 1e-4);
  EXPECT_NEAR(turned.width, 10, 1e-4);
  EXPECT_NEAR(turned.height, 10, 1e-4);
}

TEST(OcrLines, UnionIgnoresNanCoordinatesOfTheAddedBox) {
  EXPECT_EQ(union_box({0, 0, 10, 10}, {20, 5, 5, 10}), (BoxF{0, 0, 25, 15}));
  EXPECT_EQ(union_box({0, 0, 10, 10}, {NAN, NAN, 5, 5}), (BoxF{0, 0, 10, 10}));
}

TEST(OcrLines, RowsAreMeasuredFromTheirFirstLine) {
  // Centres 0.10, 0.14, 0.18 with height 0.1: the second joins the first's row, the third does not.
  std::vector<RecognizedLine> lines = {line("c", 0.1f, 0.13f, 0.1f, 0.1f), line("b", 0.5f, 0.09f, 0.1f, 0.1f),
                                       line("a", 0.9f, 0.05f, 0.1f, 0.1f)};
  order_lines(lines);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(OcrLines, HalfTheSmallerHeightSeparatesRows) {
  // Heights 0.25 and 0.125: centres 0.0625 apart are two rows, 0.06 apart one row read by x.
  std::vector<RecognizedLine> apart = {line("right", 0.6f, 0.0f, 0.1f, 0.25f), line("left", 0.1f, 0.125f, 0.1f, 0.125f)};
  order_lines(apart);
  EXPECT_EQ(texts(apart), (std::vector<std::string>{"right", "left"}));
  std::vector<RecognizedLine> together = {line("right", 0.6f, 0.0f, 0.1f, 0.25f),
                                          line("left", 0.1f, 0.1225f, 0.1f, 0.125f)};
  order_lines(together);
  EXPECT_EQ(texts(together), (std::vector<std::string>{"left", "right"}));
}

TEST(OcrLines, NanLinesGoLastAndTiesKeepAFixedOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<RecognizedLine> lines = {line("n", 0, nan, 0.1f, 0.1f), line("b", 0.2f, 0.5f, 0.1f, 0.1f),
                                       line("a", 0.2f, 0.5f, 0.1f, 0.1f)};
  order_lines(lines);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"a", "b", "n"}));
}

TEST(OcrLines, OrdersATallPageOfManyLines) {
  // A stitched page of 20000 lines given bottom to top: read back top to bottom.
  std::vector<RecognizedLine> lines;
  for (int i = 19999; i >= 0; --i) lines.push_back(line(std::to_string(i).c_str(), 0.1f, i * 0.00005f, 0.5f, 0.00004f));
  order_lines(lines);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(lines[i].text, std::to_string(i));
}

TEST(OcrLines, TotalOrderPutsNegativeZeroFirstAndNanAtTheEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(total_less(-0.0f, 0.0f));
  EXPECT_TRUE(total_less(std::numeric_limits<float>::infinity(), nan));
  EXPECT_TRUE(total_less(-nan, -std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(total_less(1.0f, 1.0f));
}

TEST(OcrLines, WritesShortestFloatsAndNullForNonFinite) {
  std::vector<RecognizedLine> lines = {{"a\"b", 1.0f, 0.1f, 0.25f, NAN, 1.0f / 3.0f}};
  EXPECT_EQ(lines_json(lines),
            R"([{"text":"a\"b","confidence":1,"x":0.1,"y":0.25,"width":null,"height":0.33333334}])");
  EXPECT_EQ(lines_json({}), "[]");
}

}  // namespace
}  // namespace tovenix::ocr
