/*
 * Reads the text of a picture by handing it, whole or in pieces, to the engine threads and putting
 * the lines together again. recognize_image picks the route: parts cut at blank rows, one job for
 * the whole, or overlapping strips for a long picture. The routes meet in read_piece, which
 * returns lines as fractions of its own piece, so lines from several pieces must be mapped onto
 * the whole picture before they are ordered or merged together. One cancel test, made at the
 * start, travels with the jobs and is asked again before and after the engine reads.
 */
#include "ocr/recognizer.h"

#include <future>
#include <memory>
#include <optional>

#include "base/text.h"
#include "picture/crop.h"
#include "ocr/content_box.h"
#include "ocr/language_tags.h"
#include "ocr/monospace_rows.h"
#include "ocr/ocr_picture.h"
#include "ocr/page_split.h"
#include "ocr/strips.h"

namespace tovenix::ocr {

std::string picture_too_large_text(std::uint32_t width, std::uint32_t height, std::uint32_t max) {
  return "The picture is " + std::to_string(width) + "\u00D7" + std::to_string(height) +
         " pixels; Tesseract OCR supports at most " + std::to_string(max) + " pixels on a side.";
}

std::vector<RecognizedLine> build_lines(const platform::OcrOutput& output, std::uint32_t width, std::uint32_t height) {
  std::vector<RecognizedLine> lines;
  // Without a reported angle the boxes are turned by zero degrees.
  const double angle = output.text_angle.value_or(0.0);
  for (const platform::OcrEngineLine& engine_line : output.lines) {
    std::vector<RecognizedWord> words;
    BoxF box;
    for (const platform::OcrWordBox& w : engine_line.words) {
      // Skipped before the box is widened, so a word without text cannot stretch its line.
      if (w.text.empty()) continue;
      const BoxF rect{w.x, w.y, w.width, w.height};
      // The first word replaces the empty box; a union with it would pull the line's box towards
      // the picture's corner at 0,0.
      box = words.empty() ? rect : union_box(box, rect);
      words.push_back({w.text, w.x, w.y, w.width, w.height});
    }
    if (words.empty()) continue;
    std::string text = join_words(words);
    if (trim_white_space(text).empty()) continue;
    // The turn is done while the box is still in pixels, before the division by the picture's
    // sides.
    box = rotate_box(box, angle, width, height);
    RecognizedLine line{std::move(text), 1.0f, 0, 0, 0, 0};
    // A picture with a zero side leaves the box at zeros instead of dividing by zero. Otherwise x
    // = 300 in a picture 1200 wide becomes 0.25.
    if (width != 0 && height != 0) {
      const float fw = static_cast<float>(width), fh = static_cast<float>(height);
      line.x = box.x / fw;
      line.width = box.width / fw;
      line.y = box.y / fh;
      line.height = box.height / fh;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// workers_ is the last member declared and so the first destroyed, while the service reference,
// the languages and the cancel epoch its jobs use still exist. Keep it last.
Recognizer::Recognizer(platform::OcrService& service, std::vector<std::string> user_languages, std::size_t threads,
                       std::chrono::milliseconds keep_engines, std::function<void()> engines_dropped)
    : service_(service),
      user_languages_(std::move(user_languages)),
      workers_(threads, keep_engines, std::move(engines_dropped)) {}

Result<std::vector<std::string>> Recognizer::list_ocr_languages() {
  auto tags = service_.installed_languages();
  if (!tags) return fail(std::string(kListFailedPrefix) + tags.error());
  return tags;
}

// Returns a borrowed pointer: the cache owns the engine, so the pointer is good only while its
// entry stays there. Null means the engine could not be created, and nothing is cached then.
platform::OcrEngine* Recognizer::engine_for(EngineCache& engines, const std::string& tag) {
  auto found = engines.find(tag);
  if (found != engines.end()) return found->second.get();
  // A language whose models could not be loaded is tried again next time: it may be installed by then.
  std::unique_ptr<platform::OcrEngine> engine = service_.create_engine(tag);
  if (!engine) return nullptr;
  return engines.emplace(tag, std::move(engine)).first->second.get();
}

// Runs once for every piece read and asks for the installed languages anew. The two passes treat
// trouble differently: a user language that fails its check is passed over, while a preferred
// language that is installed but fails it ends the search with that error. In both, an engine that
// cannot be created just moves the search on.
Result<platform::OcrEngine*> Recognizer::choose_engine(EngineCache& engines) {
  auto installed = list_ocr_languages();
  // The user's own languages first; any failure there only moves on to the preference order.
  if (installed) {
    for (const std::string& wanted : user_languages_) {
      auto tag = find_installed_match(wanted, *installed);
      if (!tag || !service_.check_language(*tag)) continue;
      if (platform::OcrEngine* engine = engine_for(engines, *tag)) return engine;
    }
  }
  if (!installed) return fail(installed.error());
  for (std::string_view preferred : kPreferredLanguages) {
    auto tag = find_installed_match(preferred, *installed);
    if (!tag) continue;
    if (auto usable = service_.check_language(*tag); !usable) {
      return fail(std::string(kUseLanguagePrefix) + *tag + ": " + usable.error());
    }
    if (platform::OcrEngine* engine = engine_for(engines, *tag)) return engine;
  }
  return fail(std::string(kNoLanguagesText));
}

// The factor comes from this piece's own size, so strips of one picture may be enlarged
// differently; read_parts avoids that by calling read_piece with a shared factor.
Result<std::vector<RecognizedLine>> Recognizer::run_ocr_engine(EngineCache& engines, RgbaImage piece, double scale,
                                                             const platform::OcrCancelled& cancelled) {
  const int factor = enlargement_factor(piece.width, piece.height, scale);
  return read_piece(engines, std::move(piece), scale, factor, cancelled);
}

Result<std::vector<RecognizedLine>> Recognizer::read_piece(EngineCache& engines, RgbaImage piece, double scale, int factor,
                                                         const platform::OcrCancelled& cancelled) {
  if (cancelled()) return fail(std::string(kCancelledText));
  // Taken before the piece is moved away below; place_lines needs the uncut size.
  const std::uint32_t width = piece.width, height = piece.height;
  // Only a piece that will be enlarged is cut to its content. At factor 1 the box covers the whole
  // piece.
  const FrameRect box = factor > 1 ? content_box(piece, content_margin(scale, factor)) : FrameRect{0, 0, width, height};
  const RgbaImage picture = enlarge_by(content_of(std::move(piece), box), factor);
  auto engine = choose_engine(engines);
  if (!engine) return fail(engine.error());
  const std::uint32_t max = service_.max_image_dimension();
  // The limit applies to what the engine is given, after cutting and enlarging: a side of 1500
  // pixels at factor 2 counts as 3000.
  if (picture.width > max || picture.height > max) return fail(picture_too_large_text(picture.width, picture.height, max));
  auto output = (*engine)->recognize(picture, ocr_pixels_per_inch(scale, factor), cancelled);
  // Asked before the output is looked at, so a reading stopped halfway reports the cancellation
  // and not an engine error, and a result that arrives after the cancel is dropped.
  if (cancelled()) return fail(std::string(kCancelledText));
  if (!output) return fail(std::string(kRecognitionFailedPrefix) + output.error());
  // Works on the engine's own words and lines, so it has to come before build_lines turns them
  // into text.
  join_monospace_rows(*output);
  std::vector<RecognizedLine> lines = build_lines(*output, picture.width, picture.height);
  // The lines are fractions of the cut picture, which enlarging does not change, so the box and
  // the uncut size are enough to place them on the piece.
  place_lines(lines, box, width, height);
  order_lines(lines);
  return lines;
}

// A result has two layers: the outer one fails when the job itself gave no answer, the inner one
// when the reading failed. Once an error is held, later pieces are still waited for but their
// lines are dropped.
Result<std::vector<RecognizedLine>> Recognizer::gather(std::vector<std::future<Lines>> pending, const PlaceLines& place) {
  std::vector<RecognizedLine> collected;
  std::optional<std::string> first_error;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    auto result = EngineWorkers::wait(std::move(pending[i]));
    // Every piece is waited for, so none is still reading the picture when this returns.
    if (!first_error && !result) first_error = result.error();
    // Looks inside the result only when no error is held, which also means the outer layer
    // succeeded; the order of these two tests matters.
    if (!first_error && !*result) first_error = result->error();
    if (first_error) continue;
    std::vector<RecognizedLine> lines = std::move(**result);
    // The index is the order of submission, which lets the callers look up the matching part or
    // strip.
    place(i, lines);
    for (RecognizedLine& line : lines) collected.push_back(std::move(line));
  }
  if (first_error) return fail(*first_error);
  return collected;
}

Result<std::vector<RecognizedLine>> Recognizer::read_parts(RgbaImage picture, const std::vector<PagePart>& parts,
                                                         double scale, int factor,
                                                         const platform::OcrCancelled& cancelled) {
  const std::uint32_t height = picture.height;
  // Shared and constant: the jobs read one picture at the same time without copying it, and the
  // last holder frees it.
  auto whole = std::make_shared<const RgbaImage>(std::move(picture));
  std::vector<std::future<Lines>> pending;
  for (const PagePart& part : parts) {
    pending.push_back(workers_.submit<Lines>([this, whole, part, scale, factor, cancelled](EngineCache& engines) -> Lines {
      if (cancelled()) return fail(std::string(kCancelledText));
      // The part's rows are copied here, on the engine thread, when its turn comes.
      return read_piece(engines, cut_page_part(*whole, part), scale, factor, cancelled);
    }));
  }
  auto lines = gather(std::move(pending), [&](std::size_t i, std::vector<RecognizedLine>& read) {
    place_part_lines(read, parts[i], height);
  });
  if (lines) order_lines(*lines);
  return lines;
}

Result<std::vector<RecognizedLine>> Recognizer::recognize_image(RgbaImage picture, double scale) {
  const std::uint32_t width = picture.width, height = picture.height;
  // A recognition started before the latest cancel_all() stops; its queued pieces are not read.
  const platform::OcrCancelled cancelled = [this, epoch = cancel_epoch_.load()] { return cancel_epoch_.load() != epoch; };
  if (fits_one_piece(width, height)) {
    // With a single engine thread nothing could be read side by side, so no plan is made.
    if (workers_.size() > 1) {
      // Each part is enlarged as the whole picture would have been: a part may be small enough to be
      // doubled where the whole is not.
      const int factor = enlargement_factor(width, height, scale);
      const std::vector<PagePart> parts =
          plan_page_parts(content_per_row(picture), content_margin(scale, factor), workers_.size());
      if (parts.size() > 1) return read_parts(std::move(picture), parts, scale, factor, cancelled);
    }
    // Not constant, unlike in the other routes: the one job moves the picture out, so it must run
    // no more than once.
    auto whole = std::make_shared<RgbaImage>(std::move(picture));
    auto result = workers_.run<Lines>([this, whole, scale, cancelled](EngineCache& engines) -> Lines {
      if (cancelled()) return fail(std::string(kCancelledText));
      return run_ocr_engine(engines, std::move(*whole), scale, cancelled);
    });
    if (!result) return fail(result.error());
    return std::move(*result);
  }
  // Every strip is cut on the engine thread that reads it, so only the strips being read are copied.
  const StripPlan plan = plan_strips(width, height);
  auto whole = std::make_shared<const RgbaImage>(std::move(picture));
  std::vector<std::future<Lines>> pending;
  for (const Strip& strip : plan.strips) {
    pending.push_back(workers_.submit<Lines>([this, whole, plan_y = plan.along_y, strip, scale, cancelled](EngineCache& engines) -> Lines {
      if (cancelled()) return fail(std::string(kCancelledText));
      // A strip spans the full shorter side; only its offset and length along the longer side
      // vary.
      auto piece = plan_y ? picture::crop_selection(*whole, 0, strip.offset, whole->width, strip.length)
                          : picture::crop_selection(*whole, strip.offset, 0, strip.length, whole->height);
      if (!piece) return fail(piece.error());
      return run_ocr_engine(engines, std::move(*piece), scale, cancelled);
    }));
  }
  auto collected = gather(std::move(pending), [&](std::size_t i, std::vector<RecognizedLine>& lines) {
    map_strip_lines(lines, plan, plan.strips[i], width, height);
  });
  if (!collected) return fail(collected.error());
  // Duplicates are found by comparing boxes, so this needs the lines already mapped onto the whole
  // picture.
  std::vector<RecognizedLine> kept = merge_strip_lines(std::move(*collected));
  order_lines(kept);
  return kept;
}

}  // namespace tovenix::ocr
