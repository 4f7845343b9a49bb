#pragma once
// The system's text recognition engine: which recognition languages are installed, engines for one of
// them, and the recognition of a picture into lines of words with boxes.
//
// Languages are named by BCP 47-like tags ("en-US", "zh-Hans"), written as the backend names them.
// An engine is made for one language (a backend may pair it with the models that language needs
// beside it) and is costly to make: it loads its models. An engine is used by one thread at a time.
// Errors are texts for the user, without a prefix; callers add what failed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/rgba_image.h"

namespace tovenix::platform {

struct OcrWordBox {
  std::string text;  // UTF-8, may be empty
  float x = 0, y = 0, width = 0, height = 0;  // pixels of the recognised picture
};

struct OcrEngineLine {
  std::vector<OcrWordBox> words;  // in the engine's order
};

struct OcrOutput {
  // The angle (degrees, clockwise) by which the text lies turned, when the engine reports its boxes
  // in the straightened text's frame; none when the boxes are already in the picture's frame.
  std::optional<double> text_angle;
  std::vector<OcrEngineLine> lines;
};

struct LanguageInstaller {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// Asked now and then while a picture is read: true stops the reading, which then fails.
using OcrCancelled = std::function<bool()>;

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // `pixels_per_inch`: how densely the picture holds what it shows (96 for a screen at its own size,
  // more for a capture of a scaled display or an enlarged picture); the engine sizes text by it.
  virtual Result<OcrOutput> recognize(const tovenix::RgbaImage& picture, int pixels_per_inch,
                                      const OcrCancelled& cancelled) = 0;
};

class OcrService {
 public:
  virtual ~OcrService() = default;

  // The installed recognition languages, in the engine's order.
  virtual Result<std::vector<std::string>> installed_languages() = 0;
  // Checks that `tag` (one of installed_languages) names a language this engine can load; the error
  // says why not.
  virtual Status check_language(std::string_view tag) = 0;
  // An engine for an installed language; none when its models cannot be loaded.
  virtual std::unique_ptr<OcrEngine> create_engine(std::string_view tag) = 0;
  // The largest width and height a picture may have.
  virtual std::uint32_t max_image_dimension() const = 0;
  // The desktop's program for adding recognition languages (its software manager, searching for the
  // engine's language packages): the program and its arguments, for the process launcher to start; none
  // when the desktop has no such program.
  virtual std::optional<LanguageInstaller> language_installer() const = 0;
};

}  // namespace tovenix::platform
