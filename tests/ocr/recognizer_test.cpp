#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "ocr/recognizer.h"
#include "platform/fake/fake_ocr.h"

namespace tovenix::ocr {
namespace {

using platform::OcrEngineLine;
using platform::OcrOutput;
using platform::fake::FakeOcr;

RgbaImage blank(std::uint32_t w, std::uint32_t h) { return {w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 255)}; }

// A white picture 200 pixels wide with `count` black bars from x = 20, each 10 rows high with 10 blank
// rows around it, bar i 40 + 20 i pixels long: `count` lines of text as far as the layout of a picture
// is concerned.
RgbaImage bars(std::uint32_t count) {
  RgbaImage picture = blank(200, 20 * count + 20);
  for (std::uint32_t i = 0; i < count; ++i) {
    for (std::uint32_t y = 10 + 20 * i; y < 20 + 20 * i; ++y) {
      for (std::uint32_t x = 20; x < 60 + 20 * i; ++x) std::fill_n(picture.pixels.begin() + (std::size_t(y) * 200 + x) * 4, 3, 0);
    }
  }
  return picture;
}

// The engine's reading of bars: a line for each run of rows holding dark pixels, boxed by them and
// named by its length in the picture read.
Result<OcrOutput> read_bars(std::string_view, const RgbaImage& picture) {
  OcrOutput out;
  bool in_bar = false;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::uint32_t left = picture.width, right = 0;
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      if (picture.pixels[(std::size_t(y) * picture.width + x) * 4] >= 128) continue;
      left = std::min(left, x);
      right = x + 1;
    }
    if (left < right && !in_bar) {
      out.lines.push_back({{{"bar" + std::to_string(right - left), float(left), float(y), float(right - left), 0}}});
    }
    if (left < right) out.lines.back().words[0].height = float(y + 1) - out.lines.back().words[0].y;
    in_bar = left < right;
  }
  return out;
}


class RecognizerTest : public ::testing::Test {
 protected:
  void install(FakeOcr::Setup setup, std::vector<std::string> user = {}, std::size_t threads = 2,
               std::chrono::milliseconds keep = EngineWorkers::kDefaultKeep) {
    ocr_.set(std::move(setup));
    recognizer_ = std::make_unique<Recognizer>(ocr_, std::move(user), threads, keep);
  }
  FakeOcr ocr_;
  std::unique_ptr<Recognizer> recognizer_;
};

TEST_F(RecognizerTest, ChoosesTheUsersLanguageThenThePreferenceOrder) {
  struct Row {
    std::vector<std::string> installed, user;
    std::set<std::string> unloadable;
    std::string chosen;
  };
  const Row rows[] = {
      {{"en-US", "zh-Hans"}, {"en-GB"}, {}, "en-US"},
      {{"en-US", "zh-Hans"}, {}, {}, "zh-Hans"},
      {{"en-US", "zh-Hans"}, {"fr-FR"}, {}, "zh-Hans"},
      {{"en-US", "zh-Hans"}, {"en-US"}, {"en-US"}, "zh-Hans"},
      {{"ja"}, {}, {}, "ja"},
      {{"zh-Hant-TW", "en-US"}, {}, {}, "zh-Hant-TW"},
      {{"zh-Hans", "en-US"}, {}, {"zh-Hans"}, "en-US"},
  };
  for (const Row& r : rows) {
    std::string used;
    FakeOcr::Setup setup;
    setup.installed = r.installed;
    setup.unloadable = r.unloadable;
    setup.reader = [&used](std::string_view tag, const RgbaImage&) -> Result<OcrOutput> {
      used = tag;
      return OcrOutput{};
    };
    install(setup, r.user);
    ASSERT_TRUE(recognizer_->recognize_image(blank(10, 10), 1.0));
    EXPECT_EQ(used, r.chosen) << r.installed.front();
  }
}

TEST_F(RecognizerTest, ReportsLanguageAndListFailures) {
  FakeOcr::Setup setup;
  setup.installed = std::vector<std::string>{"zh-CN"};
  setup.unusable = {"zh-CN"};
  install(setup);
  EXPECT_EQ(recognizer_->recognize_image(blank(10, 10), 1.0).error(),
            "Could not use OCR language zh-CN: the language cannot be used");

  setup.installed = std::vector<std::string>{"de-DE"};
  install(setup);
  EXPECT_EQ(recognizer_->recognize_image(blank(10, 10), 1.0).error(), kNoLanguagesText);

  setup.installed = fail("no folder");
  install(setup);
  EXPECT_EQ(recognizer_->recognize_image(blank(10, 10), 1.0).error(), "Could not list OCR languages: no folder");
}

TEST_F(RecognizerTest, MakesEachThreadsEngineOnceAndReusesIt) {
  install({}, {}, 1);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(recognizer_->recognize_image(blank(20, 20), 1.0));
  EXPECT_EQ(ocr_.engines_made.load(), 1);
  EXPECT_EQ(ocr_.pictures_read.load(), 5);
}

TEST_F(RecognizerTest, DropsEveryEngineOnceIdleAndLoadsThemAgainForTheNextPicture) {
  // Four sets loaded by a screenful read in quarters hold hundreds of megabytes: once nothing has been
  // read for the keeping time, none stays loaded.
  FakeOcr::Setup setup;
  setup.reader = read_bars;
  ocr_.set(setup);
  std::atomic<int> memory_released{0};
  recognizer_ = std::make_unique<Recognizer>(ocr_, std::vector<std::string>{}, 4, std::chrono::milliseconds(20),
                                             [&memory_released] { memory_released.fetch_add(1); });
  ASSERT_TRUE(recognizer_->recognize_image(bars(8), 1.0));
  ASSERT_GE(ocr_.engines_made.load(), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (memory_released.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The memory is handed back once the engines are gone.
  EXPECT_EQ(memory_released.load(), 1);
  EXPECT_EQ(ocr_.engines_alive.load(), 0);
  const int made = ocr_.engines_made.load();
  auto again = recognizer_->recognize_image(blank(20, 20), 1.0);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(ocr_.engines_made.load(), made + 1);
}

TEST_F(RecognizerTest, RefusesPicturesOverTheEnginesLimitWithoutReadingThem) {
  FakeOcr::Setup setup;
  setup.max_side = 100;
  install(setup);
  // 1601 x 50 is not doubled, so its width reaches the engine check as it is.
  EXPECT_EQ(recognizer_->recognize_image(blank(1601, 50), 1.0).error(),
            "The picture is 1601\u00D750 pixels; Tesseract OCR supports at most 100 pixels on a side.");
  EXPECT_EQ(ocr_.pictures_read.load(), 0);
}

TEST_F(RecognizerTest, BuildsLinesFromWordsAndDoublesSmallPictures) {
  std::uint32_t seen_width = 0;
  FakeOcr::Setup setup;
  setup.reader = [&seen_width](std::string_view, const RgbaImage& picture) -> Result<OcrOutput> {
    seen_width = picture.width;
    OcrOutput out;
    out.lines.push_back({{{"second", 20, 100, 60, 20}}});
    out.lines.push_back({{{"Hello", 20, 20, 50, 20}, {"", 500, 500, 9, 9}, {"world", 80, 22, 50, 18}}});
    out.lines.push_back({{{" ", 10, 10, 5, 5}}});
    return out;
  };
  install(setup);
  auto lines = recognizer_->recognize_image(blank(100, 100), 1.0);
  ASSERT_TRUE(lines);
  EXPECT_EQ(seen_width, 200u);
  // The doubled picture holds the screen at twice its density, and the engine is told so.
  EXPECT_EQ(ocr_.last_pixels_per_inch.load(), 192);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0], (RecognizedLine{"Hello world", 1.0f, 0.1f, 0.1f, 0.55f, 0.1f}));
  EXPECT_EQ((*lines)[1].text, "second");
}

TEST_F(RecognizerTest, ReadsOnlyTheContentAndPlacesItsLinesOnTheWholePicture) {
  // A 400 x 200 blank selection with a 50 x 20 word at (150, 80): the engine gets the word with 16
  // pixels around it (82 x 52), doubled (32 pixels around it there), and the word's box comes back
  // where the word is.
  RgbaImage picture = blank(400, 200);
  for (std::uint32_t y = 80; y < 100; ++y) {
    for (std::uint32_t x = 150; x < 200; ++x) std::fill_n(picture.pixels.begin() + (std::size_t(y) * 400 + x) * 4, 3, 0);
  }
  std::uint32_t seen_width = 0, seen_height = 0;
  std::uint8_t seen_corner = 0, seen_middle = 255;
  FakeOcr::Setup setup;
  setup.reader = [&](std::string_view, const RgbaImage& read) -> Result<OcrOutput> {
    seen_width = read.width;
    seen_height = read.height;
    seen_corner = read.pixels[0];
    seen_middle = read.pixels[(std::size_t(read.height / 2) * read.width + read.width / 2) * 4];
    OcrOutput out;
    out.lines.push_back({{{"word", 32, 32, 100, 40}}});
    return out;
  };
  install(setup);
  auto lines = recognizer_->recognize_image(std::move(picture), 1.0);
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_EQ(seen_width, 164u);
  EXPECT_EQ(seen_height, 104u);
  EXPECT_EQ(seen_corner, 255);
  EXPECT_EQ(seen_middle, 0);
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_NEAR((*lines)[0].x, 150.0 / 400, 1e-6);
  EXPECT_NEAR((*lines)[0].y, 80.0 / 200, 1e-6);
  EXPECT_NEAR((*lines)[0].width, 50.0 / 400, 1e-6);
  EXPECT_NEAR((*lines)[0].height, 20.0 / 200, 1e-6);

  // A picture too wide to double is read whole, margins and all.
  RgbaImage wide = blank(2000, 200);
  std::fill_n(wide.pixels.begin() + (std::size_t(90) * 2000 + 900) * 4, 3, 0);
  ASSERT_TRUE(recognizer_->recognize_image(std::move(wide), 1.0));
  EXPECT_EQ(seen_width, 2000u);
  EXPECT_EQ(seen_height, 200u);
}

TEST_F(RecognizerTest, TellsTheEngineTheDensityOfEachPicture) {
  install({});
  struct Row {
    std::uint32_t w, h;
    double scale;
    int pixels_per_inch;
  };
  // Doubled; too wide to double; taken on a display at 150 %; a 1000 x 9000 page whose strips are too
  // long to double.
  const Row rows[] = {{100, 100, 1.0, 192}, {2000, 100, 1.0, 96}, {100, 100, 1.5, 144}, {1000, 9000, 1.0, 96}};
  for (const Row& r : rows) {
    ASSERT_TRUE(recognizer_->recognize_image(blank(r.w, r.h), r.scale));
    EXPECT_EQ(ocr_.last_pixels_per_inch.load(), r.pixels_per_inch) << r.w << "x" << r.h << " at " << r.scale;
  }
}

TEST_F(RecognizerTest, ReadsAScreenfulInPartsSideBySideAndPlacesTheirLines) {
  // Doubled, each bar is read twice as long. Eight bars: with one engine thread the picture is read
  // whole; with two it is cut between the fourth and fifth bar and each half read on its own; with
  // four, each half is cut again. The lines are the same.
  for (std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
    FakeOcr::Setup setup;
    setup.reader = read_bars;
    install(setup, {}, threads);
    const int before = ocr_.pictures_read.load();
    auto lines = recognizer_->recognize_image(bars(8), 1.0);
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_EQ(ocr_.pictures_read.load() - before, int(threads)) << threads;
    EXPECT_EQ(ocr_.last_pixels_per_inch.load(), 192);
    ASSERT_EQ(lines->size(), 8u) << threads;
    for (std::uint32_t i = 0; i < 8; ++i) {
      const RecognizedLine& line = (*lines)[i];
      EXPECT_EQ(line.text, "bar" + std::to_string(80 + 40 * i)) << threads;
      EXPECT_NEAR(line.x, 0.1, 1e-6);
      EXPECT_NEAR(line.y, (10.0 + 20 * i) / 180, 1e-6) << threads << " " << i;
      EXPECT_NEAR(line.width, (40.0 + 20 * i) / 200, 1e-6);
      EXPECT_NEAR(line.height, 10.0 / 180, 1e-6) << threads << " " << i;
    }
  }
}

TEST_F(RecognizerTest, LoadsNoMoreEnginesThanItReadsPartsAtOnce) {
  // Four engine threads: one picture at a time uses one set of engines; two parts at once, at most two.
  install({}, {}, 4);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(recognizer_->recognize_image(blank(20, 20), 1.0));
  EXPECT_EQ(ocr_.engines_made.load(), 1);
  FakeOcr::Setup setup;
  setup.reader = read_bars;
  install(setup, {}, 4);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(recognizer_->recognize_image(bars(4), 1.0));
  EXPECT_EQ(ocr_.pictures_read.load(), 8 + 16);
  // A loaded machine may read one half before another thread takes the other: then one set does both.
  EXPECT_LE(ocr_.engines_made.load(), 1 + 2);
}

TEST_F(RecognizerTest, ReadsLongPicturesInStripsAndKeepsOverlapLinesOnce) {
  // Each strip is 1000 pixels wide; a line straddling y 3920..4000 of the whole picture is read by both
  // of the first two strips.
  FakeOcr::Setup setup;
  setup.reader = [](std::string_view, const RgbaImage& strip) -> Result<OcrOutput> {
    std::vector<OcrEngineLine> lines;
    const float h = static_cast<float>(strip.height);
    if (strip.height == 4000 && strip.pixels[0] == 255) {
      lines.push_back({{{"top", 10, 100, 100, 30}}});
      lines.push_back({{{"shared", 10, 3940, 200, 30}}});
    } else if (strip.pixels[0] == 254) {
      lines.push_back({{{"shared", 10, 20, 200, 30}}});
      lines.push_back({{{"middle", 10, h / 2, 200, 30}}});
    } else {
      lines.push_back({{{"bottom", 10, 500, 200, 30}}});
    }
    return OcrOutput{std::nullopt, std::move(lines)};
  };
  install(setup, {}, 3);
  RgbaImage page = blank(1000, 9000);
  // Mark where the second strip begins (y 3920) so the fake can tell the strips apart.
  page.pixels[std::size_t(3920) * 1000 * 4] = 254;
  page.pixels[std::size_t(7840) * 1000 * 4] = 253;
  auto lines = recognizer_->recognize_image(std::move(page), 1.0);
  ASSERT_TRUE(lines) << lines.error();
  std::vector<std::string> texts;
  for (const auto& l : *lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"top", "shared", "middle", "bottom"}));
  EXPECT_NEAR((*lines)[1].y, 3940.0 / 9000, 1e-6);
  EXPECT_EQ(ocr_.pictures_read.load(), 3);
}

TEST_F(RecognizerTest, AFailedStripFailsTheWholePicture) {
  FakeOcr::Setup setup;
  setup.reader = [](std::string_view, const RgbaImage& strip) -> Result<OcrOutput> {
    if (strip.height != 4000) return fail("the engine stopped");
    return OcrOutput{};
  };
  install(setup);
  EXPECT_EQ(recognizer_->recognize_image(blank(100, 9000), 1.0).error(), "Text recognition failed: the engine stopped");
}

TEST_F(RecognizerTest, ACancelledRecognitionStopsAndLeavesTheEngineFree) {
  std::promise<void> started, released;
  std::shared_future<void> release = released.get_future().share();
  std::atomic<int> reads{0};
  FakeOcr::Setup setup;
  setup.reader = [&](std::string_view, const RgbaImage&) -> Result<OcrOutput> {
    if (reads.fetch_add(1) == 0) {
      started.set_value();
      release.wait();
    }
    return OcrOutput{};
  };
  install(setup, {}, 1);
  // Three strips on one engine thread: the first is being read when the page closes.
  std::future<Result<std::vector<RecognizedLine>>> first =
      std::async(std::launch::async, [this] { return recognizer_->recognize_image(blank(1200, 9000), 1.0); });
  started.get_future().wait();
  recognizer_->cancel_all();
  released.set_value();
  const auto result = first.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kCancelledText);
  EXPECT_EQ(ocr_.pictures_read.load(), 1);  // the other two strips were never read
  EXPECT_TRUE(recognizer_->recognize_image(blank(10, 10), 1.0));
  EXPECT_EQ(ocr_.pictures_read.load(), 2);
}

}  // namespace
}  // namespace tovenix::ocr
