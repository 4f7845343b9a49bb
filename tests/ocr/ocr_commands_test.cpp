/*
 * Calls the text recognition commands by name and checks their replies, the log lines they leave,
 * and what reaches the fake launcher and clipboard. Each fixture test starts with a fake engine
 * that reads one word; some replace its setup to make it fail. The last test calls the scale and
 * log helpers directly.
 */
#include <gtest/gtest.h>

#include "capture/capture_fixture.h"
#include "ocr/ocr_commands.h"

namespace tovenix::ocr {
namespace {

using platform::CommandReply;
using platform::OcrOutput;
using platform::fake::FakeOcr;

class OcrCommandsTest : public capture::CaptureFixture {
 protected:
  OcrCommandsTest() {
    FakeOcr::Setup setup;
    setup.reader = [](std::string_view, const RgbaImage& picture) -> Result<OcrOutput> {
      // One word over the whole picture handed to the engine.
      return OcrOutput{std::nullopt, {{{{"Hello,", 0, 0, float(picture.width), float(picture.height) / 2}}}}};
    };
    desktop_.ocr->set(setup);
    EXPECT_TRUE(add_ocr_commands(registry_, recognizer_));
  }
  // Initialised before the constructor body runs, so it exists when the commands are registered
  // with it; the setup given there reaches it through the same fake engine.
  Recognizer recognizer_{*desktop_.ocr, {}, 2};
};

TEST_F(OcrCommandsTest, RecognisesTheCommittedSelectionAndLogsIt) {
  EXPECT_EQ(call("recognize_text").body, "Nothing is captured yet.");
  open_capture();
  EXPECT_EQ(call("recognize_text").body, "Select a region before recognizing text.");
  call("cancel_capture", "{}");
  commit(10, 10, 120, 60);
  const CommandReply reply = call("recognize_text");
  ASSERT_EQ(reply.kind, CommandReply::Kind::Json) << reply.body;
  // Boxes are fractions of the selection: the fake word spans the full width and half the height
  // of the picture it got, so the doubling logged below does not show here.
  EXPECT_EQ(reply.body, R"([{"text":"Hello,","confidence":1,"x":0,"y":0,"width":1,"height":0.5}])");
  const auto lines = log_.lines_with("\"ocr\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("lines":1,"ms":)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(R"("w":120,"h":60,"scale":1.00,"upscale":2)"), std::string::npos) << lines[0];
}

TEST_F(OcrCommandsTest, AFailedRecognitionWritesNoLogLine) {
  FakeOcr::Setup setup;
  setup.reader = [](std::string_view, const RgbaImage&) -> Result<OcrOutput> { return fail("broken"); };
  desktop_.ocr->set(setup);
  commit(0, 0, 50, 50);
  EXPECT_EQ(call("recognize_text").body, "Text recognition failed: broken");
  EXPECT_TRUE(log_.lines_with("\"ocr\"").empty());
}

TEST_F(OcrCommandsTest, ReportsInstalledAndMissingLanguagesNeverFailing) {
  EXPECT_EQ(call("ocr_languages").body, R"({"available":["en-US"],"missing":["zh-Hans","ja-JP","ko-KR"],"error":""})");
  FakeOcr::Setup setup;
  // A failed listing still gives a Json reply: the message goes into "error", and "missing" stays
  // empty rather than naming every wanted language.
  setup.installed = fail("no model folder");
  desktop_.ocr->set(setup);
  const CommandReply reply = call("ocr_languages");
  EXPECT_EQ(reply.kind, CommandReply::Kind::Json);
  EXPECT_EQ(reply.body, R"({"available":[],"missing":[],"error":"Could not list OCR languages: no model folder"})");
}

// The software manager is started through the process launcher; a desktop without one, or a launch
// that fails, answers null all the same and leaves a log line.
TEST_F(OcrCommandsTest, OpensTheSoftwareManagerThroughTheLauncher) {
  EXPECT_EQ(call("open_ocr_settings").body, "null");
  ASSERT_EQ(desktop_.launcher->started.size(), 1u);
  EXPECT_EQ(desktop_.launcher->started[0].program, "/usr/bin/software-manager");
  EXPECT_EQ(desktop_.launcher->started[0].args, std::vector<std::string>{"--search=ocr"});

  desktop_.launcher->start_error = "could not start it";
  EXPECT_EQ(call("open_ocr_settings").body, "null");
  EXPECT_EQ(log_.lines_with(R"("event":"ocr-settings","action":"open","ok":false)").size(), 1u);

  FakeOcr::Setup none;
  none.installer = std::nullopt;
  desktop_.ocr->set(none);
  // With the launch error cleared, the absent installer is the only cause left. The launcher's
  // count stays at 1, while the log count includes the earlier failure and reaches 2.
  desktop_.launcher->start_error.reset();
  EXPECT_EQ(call("open_ocr_settings").body, "null");
  EXPECT_EQ(desktop_.launcher->started.size(), 1u);
  EXPECT_EQ(log_.lines_with(R"("event":"ocr-settings","action":"open","ok":false)").size(), 2u);
}

TEST_F(OcrCommandsTest, ProcessesAndCopiesByTheTextSettings) {
  {
    auto prefs = app_.data.core.prefs.lock();
    prefs->text_layout = core::TextLayout::RemoveLineBreaks;
    prefs->punctuation = core::Punctuation::FullWidth;
  }
  // Between Chinese characters the line break vanishes without a blank, after the comma has become
  // full-width; between the Latin letters below, "a\nb" becomes "a b".
  EXPECT_EQ(call("process_ocr_text", R"({"text":"你好,\n世界!"})").body, "\"你好，世界！\"");
  // Text of only blanks and line breaks is refused, and the clipboard still holds no text
  // afterwards.
  EXPECT_EQ(call("copy_ocr_text", R"({"text":" \n \n"})").body, "Nothing to copy.");
  EXPECT_FALSE(desktop_.clipboard->content().text);
  EXPECT_EQ(call("copy_ocr_text", R"({"text":"a\nb"})").body, "null");
  EXPECT_EQ(desktop_.clipboard->content().text, "a b");
  desktop_.clipboard->fail_writes("The clipboard is gone.");
  EXPECT_NE(call("copy_ocr_text", R"({"text":"c"})").kind, CommandReply::Kind::Json);
}

TEST(OcrCommandValues, ScaleAndLogFields) {
  // 1920 / 1280 = 1.5; a zero divisor gives a scale of 1 instead.
  EXPECT_EQ(capture_scale(1920, 1280), 1.5);
  EXPECT_EQ(capture_scale(1920, 0), 1.0);
  // The logged enlargement follows from the scale: 2 at scale 1.0, 1 at 1.5.
  EXPECT_EQ(ocr_log_fields(3, 250, 1280, 720, 1.0).str(), R"("lines":3,"ms":250,"w":1280,"h":720,"scale":1.00,"upscale":2)");
  EXPECT_EQ(ocr_log_fields(3, 250, 1280, 720, 1.5).str(), R"("lines":3,"ms":250,"w":1280,"h":720,"scale":1.50,"upscale":1)");
}

}  // namespace
}  // namespace tovenix::ocr
