#include "platform/linux/tesseract_ocr.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "base/program_path.h"
#include "platform/linux/dark_page.h"
#include "platform/linux/ink_bounds.h"

namespace tovenix::platform::linux {
namespace {

namespace fs = std::filesystem;

// Tesseract's limit on a picture's side.
constexpr std::uint32_t kMaxSide = 32767;

struct ModelTag {
  std::string_view model;
  std::string_view tag;
};
constexpr std::array<ModelTag, 5> kModelTags = {{
    {"chi_sim", "zh-Hans"},
    {"chi_tra", "zh-Hant"},
    {"eng", "en-US"},
    {"jpn", "ja-JP"},
    {"kor", "ko-KR"},
}};

// Files in the folder that are not languages: orientation and script detection, equations.
bool is_language_model(std::string_view model) { return model != "osd" && model != "equ"; }

bool is_cjk_model(std::string_view model) {
  return model == "chi_sim" || model == "chi_tra" || model == "jpn" || model == "kor";
}

class TesseractEngine final : public OcrEngine {
 public:
  explicit TesseractEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}
  ~TesseractEngine() override { api_->End(); }

  Result<OcrOutput> recognize(const tovenix::RgbaImage& picture, int pixels_per_inch,
                              const OcrCancelled& cancelled) override {
    if (!picture.well_formed() || picture.width == 0 || picture.height == 0) return fail("the picture is empty");
    // Tesseract reads text from a grey picture; handing it one saves it thresholding three colour
    // channels apart.
    grey_.resize(std::size_t{picture.width} * picture.height);
    const std::uint8_t* p = picture.pixels.data();
    for (std::size_t i = 0; i < grey_.size(); ++i, p += 4) {
      grey_[i] = static_cast<std::uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8);
    }
    invert_dark_page(grey_);
    api_->SetImage(grey_.data(), static_cast<int>(picture.width), static_cast<int>(picture.height), 1,
                   static_cast<int>(picture.width));
    // Tesseract measures its layout rules (the sizes of text, the gaps between words, lines and
    // blocks) against the resolution: told 96 for a doubled picture, it split dense Chinese lines into
    // pieces and dropped characters. Without a value it guesses and warns.
    api_->SetSourceResolution(pixels_per_inch);
    // The engine asks between words whether to go on.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* check, int) { return (*static_cast<const OcrCancelled*>(check))(); };
    monitor.cancel_this = const_cast<OcrCancelled*>(&cancelled);
    const int read = api_->Recognize(&monitor);
    if (read != 0 || cancelled()) {
      api_->Clear();
      return fail(cancelled() ? "cancelled" : "Tesseract could not read the picture");
    }
    OcrOutput output;
    std::vector<std::vector<PixelBox>> boxes;  // the engine's, per line and word
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
      do {
        if (output.lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
          output.lines.emplace_back();
          boxes.emplace_back();
        }
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        PixelBox box;
        // A word without a box keeps an empty one, as the engine reports it.
        (void)it->BoundingBox(tesseract::RIL_WORD, &box.left, &box.top, &box.right, &box.bottom);
        output.lines.back().words.push_back({text ? text.get() : "", 0, 0, 0, 0});
        boxes.back().push_back(box);
      } while (it->Next(tesseract::RIL_WORD));
    }
    it.reset();
    for (std::size_t i = 0; i < boxes.size(); ++i) place_words(output.lines[i].words, boxes[i], picture.width, picture.height);
    api_->Clear();  // drops the picture and the results; the models stay loaded
    return output;
  }

 private:
  // Each word's box is the ink it holds, up to the blank between it and its neighbours.
  void place_words(std::vector<OcrWordBox>& words, std::vector<PixelBox>& boxes, std::uint32_t width,
                   std::uint32_t height) const {
    part_touching_words(grey_, width, height, boxes);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const PixelBox ink = ink_bounds(grey_, width, height, boxes[i]);
      words[i].x = float(ink.left);
      words[i].y = float(ink.top);
      words[i].width = float(ink.right - ink.left);
      words[i].height = float(ink.bottom - ink.top);
    }
  }

  std::unique_ptr<tesseract::TessBaseAPI> api_;
  std::vector<std::uint8_t> grey_;
};

class TesseractOcr final : public OcrService {
 public:
  explicit TesseractOcr(fs::path tessdata) : tessdata_(std::move(tessdata)) {}

  Result<std::vector<std::string>> installed_languages() override {
    auto models = installed_models();
    if (!models) return fail(models.error());
    // The languages of the wanted table first, in its order, then the others by name.
    std::vector<std::string> tags;
    for (const ModelTag& known : kModelTags) {
      if (std::ranges::find(*models, known.model) != models->end()) tags.emplace_back(known.tag);
    }
    for (const std::string& model : *models) {
      if (std::ranges::none_of(kModelTags, [&](const ModelTag& k) { return k.model == model; })) tags.push_back(model);
    }
    return tags;
  }

  Status check_language(std::string_view tag) override {
    const fs::path file = tessdata_ / (tesseract_model(tag) + ".traineddata");
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return fail("its model " + file.filename().string() + " is not installed");
    return {};
  }

  std::unique_ptr<OcrEngine> create_engine(std::string_view tag) override {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const std::string models = model_set(tag);
    // Settings given to Init reach every model of the set; SetVariable afterwards the first alone.
    // The first model reads a line it doubts a second time inverted, which finds light text on a dark
    // bar. The model loaded beside it is asked for the lines the first one doubted and doubts every
    // line in the first model's script itself, so its own inverted reading came on top for most of
    // them and never won: it is off there. A dark page is turned light before reading instead.
    std::vector<std::string> names = {"tessedit_do_invert"}, values = {"0"};
    if (api->Init(tessdata_.c_str(), models.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
      return nullptr;
    }
    api->SetVariable("tessedit_do_invert", "1");
    api->SetVariable("debug_file", "/dev/null");
    // The engine's own default reads the picture as one block of text, so two columns side by side
    // came out as one line per row across both; screens are laid out in columns, panes and tables.
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return std::make_unique<TesseractEngine>(std::move(api));
  }

  std::uint32_t max_image_dimension() const override { return kMaxSide; }

  // Recognition languages come as distribution packages (tesseract-ocr-<model>): the desktop's software
  // manager, searching for them, is where they are added.
  std::optional<LanguageInstaller> language_installer() const override {
    for (std::string_view manager : {"gnome-software", "plasma-discover"}) {
      if (auto program = find_on_path(manager)) return LanguageInstaller{*program, {"--search=tesseract-ocr"}};
    }
    return std::nullopt;
  }

 private:
  Result<std::vector<std::string>> installed_models() const {
    std::error_code error;
    fs::directory_iterator dir(tessdata_, error);
    if (error) return fail("the model folder " + tessdata_.string() + " cannot be read: " + error.message());
    std::vector<std::string> models;
    for (const fs::directory_entry& entry : dir) {
      if (entry.path().extension() != ".traineddata") continue;
      std::string model = entry.path().stem().string();
      if (is_language_model(model)) models.push_back(std::move(model));
    }
    std::ranges::sort(models);
    return models;
  }

  // Tesseract's CJK models read Latin letters poorly on their own, and screen text in those languages
  // mixes in English words; their engines load English beside them when it is installed. English
  // alone reads Chinese as noise, while the languages the page names as working include Chinese
  // whenever its model is here: an English engine reads simplified Chinese too (Chinese first, as
  // for a Chinese user; it reads the English words as well as English alone does).
  std::string model_set(std::string_view tag) const {
    std::string model = tesseract_model(tag);
    if (is_cjk_model(model) && installed("eng")) model += "+eng";
    if (model == "eng" && installed("chi_sim")) model = "chi_sim+eng";
    return model;
  }

  bool installed(std::string_view model) const {
    std::error_code error;
    return fs::is_regular_file(tessdata_ / (std::string(model) + ".traineddata"), error);
  }

  fs::path tessdata_;
};

}  // namespace

fs::path tessdata_folder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

std::unique_ptr<OcrService> make_tesseract_ocr(fs::path tessdata) {
  return std::make_unique<TesseractOcr>(std::move(tessdata));
}

std::string tesseract_model(std::string_view tag) {
  for (const ModelTag& known : kModelTags) {
    if (known.tag == tag) return std::string(known.model);
  }
  return std::string(tag);
}

std::string language_tag_of_model(std::string_view model) {
  for (const ModelTag& known : kModelTags) {
    if (known.model == model) return std::string(known.tag);
  }
  return std::string(model);
}

void limit_engine_threads(char** argv, unsigned per_engine) {
  if (std::getenv("OMP_THREAD_LIMIT")) return;  // set by us on the first start, or by the user
  setenv("OMP_THREAD_LIMIT", std::to_string(std::max(per_engine, 1u)).c_str(), 1);
  execv("/proc/self/exe", argv);
  // Could not start again: carry on with Tesseract's own thread count.
}

}  // namespace tovenix::platform::linux
