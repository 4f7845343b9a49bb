// Cutting a screenful of lines into parts at bands of blank rows.

#include "ocr/page_split.h"

#include <gtest/gtest.h>

namespace tovenix::ocr {
namespace {

struct ContentRun {
  std::uint32_t top, bottom, weight;
};

// A row profile of `height` rows with content `weight` on the rows of each run.
std::vector<std::uint32_t> rows_of(std::uint32_t height, std::vector<ContentRun> runs) {
  std::vector<std::uint32_t> rows(height, 0);
  for (const ContentRun& r : runs) std::fill(rows.begin() + r.top, rows.begin() + r.bottom, r.weight);
  return rows;
}

TEST(PageSplit, CutsInTheMiddleOfTheGapThatSharesTheLinesEvenly) {
  struct Row {
    const char* what;
    std::vector<std::uint32_t> rows;
    std::uint32_t margin;
    std::vector<PagePart> parts;
  };
  const Row rows[] = {
      {"four like lines, blank margins around them",
       rows_of(100, {{10, 20, 5}, {30, 40, 5}, {50, 60, 5}, {70, 80, 5}}), 16,
       {{0, 45, 0, 11, 45}, {45, 55, 11, 0, 45}}},
      {"a gap as tall as the margin needs no blank rows added",
       rows_of(100, {{10, 20, 5}, {30, 40, 5}, {72, 80, 5}, {90, 95, 5}}), 16,
       {{0, 56, 0, 0, 56}, {56, 44, 0, 0, 56}}},
      {"a line weighs by its fullest row, not by its height",
       rows_of(50, {{0, 20, 10}, {25, 30, 10}, {35, 40, 10}, {45, 50, 10}}), 4,
       {{0, 32, 0, 2, 32}, {32, 18, 1, 0, 32}}},
      // "二" alone on a line: its hollow (rows 38 to 42) shares the content best but is lower than the
      // gaps between the lines.
      {"never through a glyph's hollow",
       rows_of(80, {{0, 10, 10}, {18, 28, 12}, {36, 38, 5}, {42, 44, 5}, {52, 62, 10}, {70, 80, 10}}), 16,
       {{0, 32, 0, 12, 32}, {32, 48, 12, 0, 32}}},
  };
  for (const Row& r : rows) EXPECT_EQ(plan_page_parts(r.rows, r.margin, 2), r.parts) << r.what;
}

TEST(PageSplit, ReadsThePictureWholeWhenNoCutIsWorthIt) {
  struct Row {
    const char* what;
    std::vector<std::uint32_t> rows;
  };
  const Row rows[] = {
      {"blank", rows_of(50, {})},
      {"one line", rows_of(50, {{10, 30, 7}})},
      {"three lines: one side would hold a single line", rows_of(60, {{10, 20, 5}, {30, 40, 5}, {50, 55, 5}})},
      {"one line holds nearly all the content", rows_of(80, {{0, 10, 90}, {20, 30, 1}, {40, 50, 1}, {60, 70, 1}})},
      {"no blank row between the lines", rows_of(40, {{0, 40, 3}})},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(plan_page_parts(r.rows, 16, 2), (std::vector<PagePart>{{0, static_cast<std::uint32_t>(r.rows.size()), 0, 0, 0}}))
        << r.what;
  }
}

TEST(PageSplit, CutsEachSideAgainWhileThereAreReadersForEveryPart) {
  // Eight like lines, ten rows each with ten blank rows between them.
  std::vector<ContentRun> runs;
  for (std::uint32_t top = 10; top < 170; top += 20) runs.push_back({top, top + 10, 5});
  const std::vector<std::uint32_t> eight = rows_of(180, runs);
  const std::vector<PagePart> halves = {{0, 85, 0, 11, 85}, {85, 95, 11, 0, 85}};
  const std::vector<PagePart> quarters = {
      {0, 45, 0, 11, 45}, {45, 40, 11, 11, 45}, {85, 40, 11, 11, 85}, {125, 55, 11, 0, 125}};
  struct Row {
    std::size_t readers;
    std::vector<PagePart> parts;
  };
  const Row rows[] = {
      {1, {{0, 180, 0, 0, 0}}},
      {2, halves},
      {3, halves},  // a third reader would wait on the larger side's second half: no gain for a part more
      {4, quarters},
      {8, quarters},  // a side of two lines is not cut again
  };
  for (const Row& r : rows) EXPECT_EQ(plan_page_parts(eight, 16, r.readers), r.parts) << r.readers << " readers";

  // Six lines: the halves hold three each, and a side of three lines is cut no further.
  runs.resize(6);
  EXPECT_EQ(plan_page_parts(rows_of(130, runs), 16, 4),
            (std::vector<PagePart>{{0, 65, 0, 11, 65}, {65, 65, 11, 0, 65}}));
}

TEST(PageSplit, CutsThePartWithBlankRowsAndPlacesItsLinesOnTheWhole) {
  // A 2 x 6 picture whose rows are told apart by their grey: row y is 10 * y.
  RgbaImage picture{2, 6, std::vector<std::uint8_t>(2 * 6 * 4)};
  for (std::uint32_t y = 0; y < 6; ++y) std::fill_n(picture.pixels.begin() + std::size_t(y) * 8, 8, std::uint8_t(10 * y));
  const PagePart part{2, 3, 1, 2, 5};
  const RgbaImage cut = cut_page_part(picture, part);
  ASSERT_EQ(cut.width, 2u);
  ASSERT_EQ(cut.height, 6u);
  std::vector<std::uint8_t> greys;
  for (std::uint32_t y = 0; y < cut.height; ++y) greys.push_back(cut.pixels[std::size_t(y) * 8]);
  EXPECT_EQ(greys, (std::vector<std::uint8_t>{50, 20, 30, 40, 50, 50}));

  // Row 2 of the padded part (its second row of content) is row 3 of the whole.
  std::vector<RecognizedLine> lines = {{"a", 1, 0.25f, 2.0f / 6, 0.5f, 1.0f / 6}};
  place_part_lines(lines, part, 6);
  EXPECT_FLOAT_EQ(lines[0].y, 3.0f / 6);
  EXPECT_FLOAT_EQ(lines[0].height, 1.0f / 6);
  EXPECT_FLOAT_EQ(lines[0].x, 0.25f);
  EXPECT_FLOAT_EQ(lines[0].width, 0.5f);
}

}  // namespace
}  // namespace tovenix::ocr
