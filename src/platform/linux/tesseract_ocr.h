#pragma once
// Text recognition with Tesseract 5: the installed models of the tessdata folder, named by language
// tags, and one engine per language set.

#include <filesystem>
#include <memory>

#include "platform/ocr_engine.h"

namespace tovenix::platform::linux {

// The folder of the installed models: $TESSDATA_PREFIX when set, else the distribution's folder.
std::filesystem::path tessdata_folder();

std::unique_ptr<OcrService> make_tesseract_ocr(std::filesystem::path tessdata);

// Tesseract's model name for a language tag ("zh-Hans" -> "chi_sim") and the tag for a model name;
// a model without a known tag is named by its model name.
std::string tesseract_model(std::string_view tag);
std::string language_tag_of_model(std::string_view model);

// Tesseract's own worker threads (OpenMP) are counted per calling thread. When several engines run at
// once, each on its own thread, their threads together must not outnumber the cores: this caps them at
// `per_engine` each. The cap is read once, when the process starts, so it is set through the
// environment and the program starts itself again when it was not set yet. Call first in main.
void limit_engine_threads(char** argv, unsigned per_engine);

}  // namespace tovenix::platform::linux
