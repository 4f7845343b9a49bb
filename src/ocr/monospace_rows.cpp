#include "ocr/monospace_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "ocr/ocr_lines.h"
#include "ocr/text_post.h"

namespace tovenix::ocr {
namespace {

// A word's ink is narrower than its cells by the blank its first and last characters leave at their
// outer sides: about a quarter of a cell in all, more for punctuation such as ':' or ';'.
constexpr double kSideBearings = 0.25;
// How far (in cells) a word's width, and the distance from one word to the next, may be from what the
// pitch gives.
constexpr double kWidthTolerance = 0.4;
constexpr double kMiddleTolerance = 0.3;
// Words long enough to tell a monospace font from a proportional one, and how many a row needs.
constexpr std::size_t kMinCells = 3;
constexpr std::size_t kMinWords = 3;
// The share of the checks that must hold: the engine misreads a character now and then ("27:" for
// "271:"), which puts that word off the pitch.
constexpr double kMinFitShare = 0.75;

// A word's number of character cells; none when it holds a CJK character (which is one width in every
// font) or is empty.
std::optional<std::size_t> latin_cells(const std::string& text) {
  const std::vector<Scalar> chars = decode_utf8(text);
  if (chars.empty()) return std::nullopt;
  for (const Scalar& c : chars) {
    if (is_cjk_wide(c.value)) return std::nullopt;
  }
  return chars.size();
}

bool usable(const platform::OcrWordBox& w) {
  return !w.text.empty() && std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.width) &&
         std::isfinite(w.height) && w.width > 0 && w.height > 0;
}

double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

bool most_fit(std::size_t fit, std::size_t checked) {
  return checked > 0 && static_cast<double>(fit) >= kMinFitShare * static_cast<double>(checked);
}

// The box of a line's words with text, when it has one.
std::optional<BoxF> line_box(const platform::OcrEngineLine& line) {
  std::optional<BoxF> box;
  for (const platform::OcrWordBox& w : line.words) {
    if (!usable(w)) continue;
    const BoxF rect{w.x, w.y, w.width, w.height};
    box = box ? union_box(*box, rect) : rect;
  }
  return box;
}

// Whether the boxes, left to right, stand side by side: each starts where the one before it ends or
// later (a pixel of overlap allowed, where the ink of two pieces' edges touches).
bool side_by_side(const std::vector<BoxF>& boxes) {
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    if (boxes[i].x < boxes[i - 1].x + boxes[i - 1].width - 1) return false;
  }
  return true;
}

// How many blank cells lie between two words of a monospace row: the distance between their middles
// less half of each word's cells, in pitches (a whole number, give or take the engine's ink boxes).
double blank_cells(const platform::OcrWordBox& a, std::size_t a_cells, const platform::OcrWordBox& b,
                   std::size_t b_cells, double pitch) {
  const double distance = (b.x + b.width / 2) - (a.x + a.width / 2);
  return distance / pitch - static_cast<double>(a_cells + b_cells) / 2;
}

// Whether a word stands a whole number of cells after the one before it: its start lies a whole number
// of pitches on from the other's, or the middles of the two lie a whole number of blank cells apart
// beyond their own cells. Either holds for a monospace row: starts when the engine misread a character
// (the count of cells is off, the places are not), middles when the words begin with characters that
// leave different blanks on their left.
bool on_the_grid(const platform::OcrWordBox& a, std::size_t a_cells, const platform::OcrWordBox& b, std::size_t b_cells,
                 double pitch) {
  const double starts = (b.x - a.x) / pitch;
  const double blanks = blank_cells(a, a_cells, b, b_cells, pitch);
  return (starts > static_cast<double>(a_cells) - 0.5 && std::fabs(starts - std::round(starts)) <= kMiddleTolerance) ||
         (blanks > -0.5 && std::fabs(blanks - std::round(blanks)) <= kMiddleTolerance);
}

bool is_punctuation(const std::string& text) {
  const std::vector<Scalar> chars = decode_utf8(text);
  return !chars.empty() && std::ranges::all_of(chars, [](const Scalar& c) {
    return c.value < 0x80 && std::string_view(".,:;!?)]}'\"").find(static_cast<char>(c.value)) != std::string_view::npos;
  });
}

// The row's words with punctuation in the cell right after a word made part of it: the engine sometimes
// reads a colon as a word of its own ("268" ":"), whose ink stands further from the digit before it
// than the gap rule of a line allows, so "268:" would read "268 :".
std::vector<platform::OcrWordBox> glue_punctuation(const std::vector<platform::OcrWordBox>& words, double pitch) {
  std::vector<platform::OcrWordBox> glued;
  std::optional<std::size_t> last_cells;
  for (const platform::OcrWordBox& w : words) {
    const std::optional<std::size_t> cells = latin_cells(w.text);
    if (!glued.empty() && usable(w) && usable(glued.back()) && last_cells && cells && is_punctuation(w.text) &&
        std::round(blank_cells(glued.back(), *last_cells, w, *cells, pitch)) <= 0) {
      platform::OcrWordBox& into = glued.back();
      const BoxF box = union_box({into.x, into.y, into.width, into.height}, {w.x, w.y, w.width, w.height});
      into.text += w.text;
      into.x = box.x;
      into.y = box.y;
      into.width = box.width;
      into.height = box.height;
      *last_cells += *cells;
      continue;
    }
    glued.push_back(w);
    last_cells = cells;
  }
  return glued;
}

}  // namespace

std::optional<double> monospace_pitch(const std::vector<platform::OcrWordBox>& words) {
  std::vector<double> pitches;
  for (const platform::OcrWordBox& w : words) {
    const std::optional<std::size_t> cells = latin_cells(w.text);
    if (usable(w) && cells && *cells >= kMinCells) pitches.push_back(w.width / (static_cast<double>(*cells) - kSideBearings));
  }
  if (pitches.size() < kMinWords) return std::nullopt;
  const double pitch = median(pitches);
  if (!(pitch > 0)) return std::nullopt;

  std::size_t width_checks = 0, widths_fit = 0, middle_checks = 0, middles_fit = 0;
  const platform::OcrWordBox* previous = nullptr;
  std::optional<std::size_t> previous_cells;
  for (const platform::OcrWordBox& w : words) {
    if (!usable(w)) continue;
    const std::optional<std::size_t> cells = latin_cells(w.text);
    if (cells && *cells >= kMinCells) {
      ++width_checks;
      const double off = w.width / pitch - (static_cast<double>(*cells) - kSideBearings);
      if (std::fabs(off) <= kWidthTolerance) ++widths_fit;
    }
    if (previous && previous_cells && cells) {
      ++middle_checks;
      if (on_the_grid(*previous, *previous_cells, w, *cells, pitch)) ++middles_fit;
    }
    previous = &w;
    previous_cells = cells;
  }
  if (!most_fit(widths_fit, width_checks) || !most_fit(middles_fit, middle_checks)) return std::nullopt;
  return pitch;
}

void join_monospace_rows(platform::OcrOutput& output) {
  std::vector<std::size_t> placed;  // lines with a box, by index into output.lines
  std::vector<BoxF> boxes;
  for (std::size_t i = 0; i < output.lines.size(); ++i) {
    if (const std::optional<BoxF> box = line_box(output.lines[i])) {
      placed.push_back(i);
      boxes.push_back(*box);
    }
  }
  const std::vector<std::size_t> rows = visual_rows(boxes);
  std::map<std::size_t, std::vector<std::size_t>> members;  // row -> indices into `placed`, in engine order
  for (std::size_t k = 0; k < placed.size(); ++k) members[rows[k]].push_back(k);

  std::vector<bool> dropped(output.lines.size(), false);
  for (auto& [row, pieces] : members) {
    if (pieces.size() < 2) continue;
    std::vector<std::size_t> by_x = pieces;
    std::stable_sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) { return boxes[a].x < boxes[b].x; });
    std::vector<BoxF> row_boxes;
    std::vector<platform::OcrWordBox> words;
    for (std::size_t k : by_x) {
      row_boxes.push_back(boxes[k]);
      for (const platform::OcrWordBox& w : output.lines[placed[k]].words) words.push_back(w);
    }
    if (!side_by_side(row_boxes)) continue;
    const std::optional<double> pitch = monospace_pitch(words);
    if (!pitch) continue;
    output.lines[placed[pieces.front()]].words = glue_punctuation(words, *pitch);
    for (std::size_t j = 1; j < pieces.size(); ++j) dropped[placed[pieces[j]]] = true;
  }
  std::vector<platform::OcrEngineLine> kept;
  for (std::size_t i = 0; i < output.lines.size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(output.lines[i]));
  }
  output.lines = std::move(kept);
}

}  // namespace tovenix::ocr
