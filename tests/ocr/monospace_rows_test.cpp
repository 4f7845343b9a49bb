#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/monospace_rows.h"

namespace tovenix::ocr {
namespace {

using platform::OcrEngineLine;
using platform::OcrOutput;
using platform::OcrWordBox;

// A word set in a monospace font of a 10-pixel pitch, starting at cell `cell` of a row at `top`: its ink
// is its cells less a little blank at each end.
OcrWordBox mono(const std::string& text, int cell, float top = 0) {
  return {text, cell * 10.0f + 1.5f, top, static_cast<float>(text.size()) * 10.0f - 3.0f, 14};
}

// Each line's words, for comparing.
std::vector<std::vector<std::string>> texts(const OcrOutput& output) {
  std::vector<std::vector<std::string>> lines;
  for (const OcrEngineLine& line : output.lines) {
    lines.emplace_back();
    for (const OcrWordBox& w : line.words) lines.back().push_back(w.text);
  }
  return lines;
}

TEST(MonospaceRows, TellsMonospaceWordsFromProportionalOnes) {
  // "Line 268: romeo alpha" on the grid; one word misread a character short still counts.
  EXPECT_TRUE(monospace_pitch({mono("Line", 0), mono("268:", 5), mono("romeo", 10), mono("alpha", 16)}));
  EXPECT_TRUE(monospace_pitch({mono("Line", 0), {"27:", 51.5f, 0, 37, 14}, mono("romeo", 10), mono("alpha", 16), mono("kilo", 22)}));
  // The same words in a proportional font: "Line" narrow, "romeo" wide, starts off the grid.
  EXPECT_FALSE(monospace_pitch({{"Line", 0, 0, 26, 14}, {"268:", 31, 0, 33, 14}, {"romeo", 70, 0, 55, 14},
                                 {"alpha", 131, 0, 43, 14}}));
  // Whole cells wide, but each word starts half a cell off the grid.
  EXPECT_FALSE(monospace_pitch({{"Line", 0, 0, 37, 14}, {"268:", 55, 0, 37, 14}, {"romeo", 108, 0, 47, 14},
                                 {"alpha", 163, 0, 47, 14}}));
  // Too few words long enough to tell, and CJK text (every character one width in any font).
  EXPECT_FALSE(monospace_pitch({mono("ls", 0), mono("-l", 3), mono("a", 6), mono("bin", 8)}));
  EXPECT_FALSE(monospace_pitch({{"截图时间", 0, 0, 78, 14}, {"设置选项", 100, 0, 78, 14}, {"保存位置", 200, 0, 78, 14}}));
}

TEST(MonospaceRows, JoinsThePiecesOfAMonospaceRowAndLeavesColumnsOfProportionalText) {
  OcrOutput output;
  // Row 1: the layout read three columns of a terminal row apart, and listed them column by column.
  output.lines.push_back({{mono("Line", 0, 0)}});
  output.lines.push_back({{mono("Line", 0, 20)}});
  output.lines.push_back({{mono("268:", 5, 0)}});
  output.lines.push_back({{mono("269:", 5, 20)}});
  output.lines.push_back({{mono("romeo", 10, 0), mono("alpha", 16, 0)}});
  output.lines.push_back({{mono("sierra", 10, 20), mono("bravo", 17, 20)}});
  // Row 3: two columns of proportional text side by side stay two lines.
  output.lines.push_back({{{"Release", 0, 40, 52, 14}, {"notes", 57, 40, 33, 14}, {"for", 95, 40, 18, 14}}});
  output.lines.push_back({{{"Known", 400, 40, 41, 14}, {"problems", 446, 40, 61, 14}, {"in", 512, 40, 10, 14}}});
  // Row 4: monospace pieces that overlap are not one row's columns; they stay apart.
  output.lines.push_back({{mono("alpha", 0, 60), mono("bravo", 6, 60)}});
  output.lines.push_back({{mono("charlie", 10, 60)}});
  join_monospace_rows(output);
  EXPECT_EQ(texts(output), (std::vector<std::vector<std::string>>{
                               {"Line", "268:", "romeo", "alpha"},
                               {"Line", "269:", "sierra", "bravo"},
                               {"Release", "notes", "for"},
                               {"Known", "problems", "in"},
                               {"alpha", "bravo"},
                               {"charlie"},
                           }));
}

}  // namespace
}  // namespace tovenix::ocr
