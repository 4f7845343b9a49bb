#pragma once
// Recognised lines and the rules that build them from an engine's words: the joining of words by the
// gaps between them, turning boxes back by the text angle, and the reading order (rows top to bottom,
// left to right within a row). Pure; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tovenix::ocr {

// One recognised line; the box is given as fractions of the recognised picture's width and height.
struct RecognizedLine {
  std::string text;
  float confidence = 1.0f;
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const RecognizedLine&) const = default;
};

// One engine word with text, its box in pixels of the picture handed to the engine.
struct RecognizedWord {
  std::string text;
  float x = 0, y = 0, width = 0, height = 0;
};

struct BoxF {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const BoxF&) const = default;
};

// The words' texts in order, with one blank before a word whose gap to the previous word is larger
// than 0.18 of the tallest word's height.
std::string join_words(const std::vector<RecognizedWord>& words);

// The smallest box holding `box` and `add`; a NaN coordinate of `add` leaves the box's value.
BoxF union_box(const BoxF& box, const BoxF& add);

// The box turned by `angle_degrees` about the centre of a picture of `picture_width` x `picture_height`,
// as its axis-aligned bounding box. Unchanged for an angle of 0 or an empty picture.
BoxF rotate_box(const BoxF& box, double angle_degrees, double picture_width, double picture_height);

// The visual row of each box, numbered top to bottom: boxes sorted by vertical centre (then left edge),
// each row anchored at its first box, which every later box of the row lies within half the smaller of
// the two heights of (so rows do not drift).
std::vector<std::size_t> visual_rows(const std::vector<BoxF>& boxes);

// Puts lines into reading order: rows by vertical centre (a row's first line is its anchor, so rows
// do not drift), then left to right. Stable, O(n log n).
void order_lines(std::vector<RecognizedLine>& lines);

// IEEE 754 totalOrder of two floats: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
bool total_less(float a, float b);

// The JSON array the page receives: {"text","confidence","x","y","width","height"} per line, numbers
// in the shortest form that reads back to the same 32-bit float, non-finite numbers as null.
std::string lines_json(const std::vector<RecognizedLine>& lines);

}  // namespace tovenix::ocr
