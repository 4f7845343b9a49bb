// The recogniser on the real engine (Tesseract and its installed models) with the committed fixture
// pictures and their true text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "marks/png_decode.h"
#include "ocr/recognizer.h"
#include "ocr_quality.h"
#include "platform/linux/tesseract_ocr.h"

namespace tovenix::ocr {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

RgbaImage fixture_picture(const std::string& name) {
  const std::string bytes = read_file(std::string(TOVENIX_SOURCE_DIR) + "/tests/fixtures/ocr/" + name + ".png");
  auto decoded = marks::decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 8000, 64000000);
  if (!decoded) return {};
  return {decoded->width, decoded->height, std::move(decoded->rgba)};
}

std::string fixture_text(const std::string& name) {
  return read_file(std::string(TOVENIX_SOURCE_DIR) + "/tests/fixtures/ocr/" + name + ".txt");
}

class TesseractEngine : public ::testing::Test {
 protected:
  std::unique_ptr<platform::OcrService> service_ = platform::linux::make_tesseract_ocr(platform::linux::tessdata_folder());
};

TEST_F(TesseractEngine, NamesTheInstalledModelsByLanguageTag) {
  auto tags = service_->installed_languages();
  ASSERT_TRUE(tags) << tags.error();
  EXPECT_NE(std::ranges::find(*tags, "en-US"), tags->end());
  EXPECT_NE(std::ranges::find(*tags, "zh-Hans"), tags->end());
  EXPECT_EQ(std::ranges::find(*tags, "osd"), tags->end());
  EXPECT_EQ(platform::linux::tesseract_model("zh-Hans"), "chi_sim");
  EXPECT_EQ(platform::linux::language_tag_of_model("eng"), "en-US");
  EXPECT_FALSE(service_->check_language("ko-KR"));
}

TEST_F(TesseractEngine, ReadsTheFixturesWithinTheirErrorRate) {
  Recognizer recognizer(*service_, {}, 2);
  // Character error rates the engine reaches on these pictures, with a margin; a broken joining rule,
  // box mapping or line order pushes them far past. Dense Chinese interface text, doubled, read at
  // about 0.08 while the engine took the doubled picture for one at screen density: it cut lines at
  // the gaps between characters and dropped words. Read at its true density it is near 0.03.
  // The dark ones are light text on a dark theme: the model loaded beside the first does not read
  // doubtful lines again inverted, so English there is read right only when the page is turned first
  // (0.07 when it was not).
  const std::pair<const char*, double> fixtures[] = {{"english", 0.05},      {"chinese", 0.08},
                                                     {"mixed", 0.08},        {"interface-zh", 0.05},
                                                     {"english-dark", 0.03}, {"mixed-dark", 0.08}};
  for (const auto& [name, limit] : fixtures) {
    RgbaImage picture = fixture_picture(name);
    ASSERT_GT(picture.width, 0u) << name;
    auto lines = recognizer.recognize_image(std::move(picture), 1.0);
    ASSERT_TRUE(lines) << lines.error();
    const std::string text = assemble_lines(*lines);
    const double rate = character_error_rate(fixture_text(name), text);
    EXPECT_LE(rate, limit) << name << " read as:\n" << text;
    for (const auto& line : *lines) {
      EXPECT_GE(line.x, 0.0f);
      EXPECT_LE(line.x + line.width, 1.0001f);
    }
  }
}

TEST_F(TesseractEngine, ReadsAScreenfulInPartsAsWellAsWhole) {
  // With two engine threads a screenful is cut between two lines and read in halves side by side, with
  // four in quarters. The user gets the lines one engine reading the whole picture gives, where they
  // are on it, read as well: an engine reading a part may read a character of a line otherwise, as
  // it may on a picture cut a few rows higher or lower.
  const char* const names[] = {"interface-zh", "english"};
  Recognizer whole(*service_, {}, 1);
  std::vector<std::vector<RecognizedLine>> wholes;
  for (const char* name : names) {
    auto lines = whole.recognize_image(fixture_picture(name), 1.0);
    ASSERT_TRUE(lines) << name;
    wholes.push_back(std::move(*lines));
  }
  for (std::size_t threads : {std::size_t{2}, std::size_t{4}}) {
    Recognizer parts(*service_, {}, threads);
    for (std::size_t n = 0; n < std::size(names); ++n) {
      const char* name = names[n];
      const std::vector<RecognizedLine>& expected = wholes[n];
      auto read = parts.recognize_image(fixture_picture(name), 1.0);
      ASSERT_TRUE(read) << name << ", " << threads << " threads";
      ASSERT_EQ(read->size(), expected.size()) << name << " read as:\n" << assemble_lines(*read);
      EXPECT_LE(character_error_rate(fixture_text(name), assemble_lines(*read)),
                character_error_rate(fixture_text(name), assemble_lines(expected)))
          << name << ", " << threads << " threads, read as:\n" << assemble_lines(*read);
      for (std::size_t i = 0; i < read->size(); ++i) {
        const RecognizedLine &a = (*read)[i], &b = expected[i];
        // Within a pixel of the 1280 x 720 picture.
        EXPECT_NEAR(a.x, b.x, 1.0 / 1280) << a.text;
        EXPECT_NEAR(a.width, b.width, 1.0 / 1280) << a.text;
        EXPECT_NEAR(a.y, b.y, 1.0 / 720) << a.text;
        EXPECT_NEAR(a.height, b.height, 1.0 / 720) << a.text;
      }
    }
  }
}

TEST_F(TesseractEngine, KeepsTheBlankWhereChineseMeetsALatinWord) {
  // The engine's boxes of a Chinese character and the Latin word after it reach into each other; joined
  // by their boxes alone, "在 Room" read as "在Room".
  Recognizer recognizer(*service_, {}, 1);
  for (const char* name : {"mixed", "mixed-dark"}) {
    auto lines = recognizer.recognize_image(fixture_picture(name), 1.0);
    ASSERT_TRUE(lines) << lines.error();
    const std::string text = assemble_lines(*lines);
    for (const char* words : {"在 Room 402", "见 README", "周五 Friday"}) {
      EXPECT_NE(text.find(words), std::string::npos) << name << ": " << words << " in\n" << text;
    }
  }
}

TEST_F(TesseractEngine, AnEnglishUserStillReadsChinese) {
  // The language note says Chinese still works whenever its model is installed: it must.
  Recognizer recognizer(*service_, {"en-US"}, 1);
  auto lines = recognizer.recognize_image(fixture_picture("chinese"), 1.0);
  ASSERT_TRUE(lines) << lines.error();
  const std::string text = assemble_lines(*lines);
  EXPECT_LE(character_error_rate(fixture_text("chinese"), text), 0.08) << text;
}

// A terminal's rows and code with aligned comments, in a monospace font: the engine's page layout takes
// the blanks that line up from row to row for gaps between columns and reads each column apart ("Line" /
// "268:" / "romeo alpha ..."), but each visual row is one line of text, read whole, with one or two
// engine threads (halves are cut between rows). Proportional text keeps its columns (next test).
TEST_F(TesseractEngine, ReadsTerminalAndCodeRowsAsOneLineEach) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{2}}) {
    Recognizer recognizer(*service_, {}, threads);
    for (const char* name : {"terminal", "code-dark"}) {
      auto lines = recognizer.recognize_image(fixture_picture(name), 1.0);
      ASSERT_TRUE(lines) << lines.error();
      const std::string text = assemble_lines(*lines);
      std::vector<std::string> rows;
      std::istringstream truth(fixture_text(name));
      for (std::string row; std::getline(truth, row);) rows.push_back(row);
      ASSERT_EQ(lines->size(), rows.size()) << name << ", " << threads << " threads, read as:\n" << text;
      // Each row read as itself: the engine misses a character here and there (it drops the "//" of a
      // comment), not a row's columns.
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LE(character_error_rate(rows[i], (*lines)[i].text), 0.15) << name << " row " << i << ": " << (*lines)[i].text;
      }
    }
  }
}

TEST_F(TesseractEngine, ReadsTwoColumnsAsTwoColumns) {
  Recognizer recognizer(*service_, {}, 1);
  auto lines = recognizer.recognize_image(fixture_picture("columns"), 1.0);
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_GE(lines->size(), 10u);
  // The columns meet at x = 0.5 (the right one starts at 680 of 1280 pixels): no line spans both.
  for (const RecognizedLine& line : *lines) {
    EXPECT_TRUE(line.x + line.width < 0.5f || line.x > 0.5f) << line.text;
  }
}

}  // namespace
}  // namespace tovenix::ocr
