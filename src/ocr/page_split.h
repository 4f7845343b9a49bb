#pragma once
// A screenful of text is read by several engines side by side, each taking the lines between two bands
// of blank rows: the engine reads a picture's lines one after another, so parts read at once finish
// sooner than the whole read by one (a third sooner again in quarters than in halves, on a screenful of
// interface text, with the engines sharing the memory's speed). The cuts run only through rows that hold
// nothing but background, so no line is ever cut; each part keeps blank space around its text, as the
// whole picture had. A line may still be read a character differently, as often better as worse: the
// engine tries first the language that won the line before, and a part starts with its first language;
// and the engine finds each line's size and slant with the lines around it, which a part has fewer of.
// Pure; any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "base/rgba_image.h"
#include "ocr/ocr_lines.h"

namespace tovenix::ocr {

// Rows `y` to `y + height` of a picture, read with `pad_top` and `pad_bottom` blank rows added (copies
// of the picture's row `blank_row`, which holds only background).
struct PagePart {
  std::uint32_t y = 0, height = 0;
  std::uint32_t pad_top = 0, pad_bottom = 0;
  std::uint32_t blank_row = 0;
  bool operator==(const PagePart&) const = default;
};

// The parts a picture is read in by `readers` engines, from how much of each of its rows is content
// (content_per_row): the picture cut in two in the middle of a band of blank rows, then each side in
// two, as long as there are readers for every part (two readers: halves; four: quarters) and a cut is
// worth it; each part is padded to `margin` blank rows at its cuts. One reader, or no cut worth it: the
// whole picture as one part.
// A cut is worth it when a band leaves each side between a third and two thirds of the content and at
// least two runs of content rows (lines); of the tallest such bands, the cut takes the one that shares
// the content most evenly. A line weighs as much as its fullest row.
// Bands within a quarter of the tallest count as tallest (line pitches that are not a whole number of
// pixels make gaps a row apart). The tallest bands are gaps between lines or paragraphs, not the
// hollow of a glyph such as "=" or "二" on a line of its own, which is lower than the gaps around it.
std::vector<PagePart> plan_page_parts(std::span<const std::uint32_t> content_per_row, std::uint32_t margin,
                                      std::size_t readers);

// The part's rows of `picture` with its blank rows added.
RgbaImage cut_page_part(const RgbaImage& picture, const PagePart& part);

// Lines read on a part (boxes as fractions of the padded part) as fractions of the whole picture, of
// `height` rows.
void place_part_lines(std::vector<RecognizedLine>& lines, const PagePart& part, std::uint32_t height);

}  // namespace tovenix::ocr
