#pragma once
// The recogniser: turns a picture into recognised lines in reading order through the platform's
// engine. It chooses the engine's language (the user's own languages first, then a fixed preference
// order), hands the engine only the part of a picture that differs from its background, doubles small
// pictures, refuses pictures the engine cannot take, reads a screenful of lines in parts and long
// pictures in strips side by side on the engine threads, and builds each line from the engine's words
// (the pieces of a row of terminal or code text that the engine's layout read apart joined again).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/rgba_image.h"
#include "ocr/engine_workers.h"
#include "ocr/ocr_lines.h"
#include "ocr/page_split.h"
#include "platform/ocr_engine.h"

namespace tovenix::ocr {

inline constexpr std::string_view kListFailedPrefix = "Could not list OCR languages: ";
inline constexpr std::string_view kUseLanguagePrefix = "Could not use OCR language ";
inline constexpr std::string_view kRecognitionFailedPrefix = "Text recognition failed: ";
inline constexpr std::string_view kCancelledText = "Text recognition was cancelled.";
inline constexpr std::string_view kNoLanguagesText =
    "No OCR language resources are installed. Install a Tesseract language package (such as tesseract-ocr-eng "
    "or tesseract-ocr-chi-sim), then try again.";

// "The picture is {w}×{h} pixels; Tesseract OCR supports at most {max} pixels on a side."
std::string picture_too_large_text(std::uint32_t width, std::uint32_t height, std::uint32_t max);

// The lines of one engine result: words without text left out, text joined by the gap rule, blank
// lines dropped, boxes turned back by the text angle and given as fractions of the picture.
std::vector<RecognizedLine> build_lines(const platform::OcrOutput& output, std::uint32_t width, std::uint32_t height);

class Recognizer {
 public:
  // `user_languages`: the user's language tags, most wanted first. `keep_engines`: how long the
  // engines stay loaded after the last piece was read; `engines_dropped` runs once they are gone.
  Recognizer(platform::OcrService& service, std::vector<std::string> user_languages, std::size_t threads,
             std::chrono::milliseconds keep_engines = EngineWorkers::kDefaultKeep,
             std::function<void()> engines_dropped = nullptr);

  // The installed recognition languages, or "Could not list OCR languages: " and the reason.
  Result<std::vector<std::string>> list_ocr_languages();

  // The picture's lines in reading order; `scale` is the capture's physical-to-logical pixel ratio.
  // Blocks the calling thread until the engine threads are done.
  Result<std::vector<RecognizedLine>> recognize_image(RgbaImage picture, double scale);

  // Stops every recognition started before this call, reading or queued: each fails at once with
  // kCancelledText, so that the engine threads are free for the next. Any thread.
  void cancel_all() { cancel_epoch_.fetch_add(1); }

  // One piece (at most 4000 pixels a side) on the calling engine thread, with its engines: cut to its
  // content, enlarged by the rule for the piece's size and `scale`, and read at the density that gives.
  Result<std::vector<RecognizedLine>> run_ocr_engine(EngineCache& engines, RgbaImage piece, double scale,
                                                     const platform::OcrCancelled& cancelled);

 private:
  using Lines = Result<std::vector<RecognizedLine>>;
  using PlaceLines = std::function<void(std::size_t piece, std::vector<RecognizedLine>& lines)>;

  // run_ocr_engine with the enlargement chosen by the caller.
  Lines read_piece(EngineCache& engines, RgbaImage piece, double scale, int factor, const platform::OcrCancelled& cancelled);
  // A picture that fits one piece, read in `parts` side by side on the engine threads, each enlarged
  // by `factor`.
  Lines read_parts(RgbaImage picture, const std::vector<PagePart>& parts, double scale, int factor,
                   const platform::OcrCancelled& cancelled);
  // The lines of every piece, each placed by `place`, in the pieces' order; the first failure fails all.
  static Lines gather(std::vector<std::future<Lines>> pending, const PlaceLines& place);
  Result<platform::OcrEngine*> choose_engine(EngineCache& engines);
  platform::OcrEngine* engine_for(EngineCache& engines, const std::string& tag);

  platform::OcrService& service_;
  std::vector<std::string> user_languages_;
  std::atomic<std::uint64_t> cancel_epoch_{0};
  EngineWorkers workers_;
};

}  // namespace tovenix::ocr
