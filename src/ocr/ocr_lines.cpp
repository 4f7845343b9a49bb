/*
 * Builds reading lines from an engine's words: texts are joined by the gaps between boxes, boxes
 * are merged or turned about the picture's centre, and finished lines are sorted and written as
 * JSON. Sorting first groups boxes into rows by vertical centre, then orders the lines of a row
 * from left to right. Broken numbers are expected throughout: merging passes over NaN candidates,
 * sorting uses a total order, and JSON gets null. The functions share no state, so their results
 * depend only on their arguments.
 */
#include "ocr/ocr_lines.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numeric>

#include "base/text.h"
#include "core/ops_sanitizer.h"
#include "ocr/text_post.h"

namespace tovenix::ocr {
namespace {

// min and max where a NaN candidate leaves the current value (std::fmin/fmax already ignore one NaN).
float keep_min(float current, float candidate) { return std::isnan(candidate) ? current : std::min(current, candidate); }
float keep_max(float current, float candidate) { return std::isnan(candidate) ? current : std::max(current, candidate); }

// A key whose signed integer order is the float's totalOrder.
std::int32_t total_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  // Among negative floats a larger magnitude has larger bits, so all bits but the sign are flipped
  // to reverse them. -0 becomes -1, just below the 0 of +0.
  return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

int total_compare(float a, float b) {
  const std::int32_t ka = total_key(a), kb = total_key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

char32_t first_character(std::string_view text) { return decode_at(text, 0).value; }

char32_t last_character(std::string_view text) {
  // The text must not be empty, or the subtraction wraps round; join_words checks this first. The
  // loop then steps back over at most three UTF-8 continuation bytes to the character's lead byte.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
  return decode_at(text, start).value;
}

std::string float_json(float value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so the end comes from its result.
  return std::string(buffer, result.ptr);
}

}  // namespace

bool total_less(float a, float b) { return total_compare(a, b) < 0; }

std::string join_words(const std::vector<RecognizedWord>& words) {
  float tallest = 0;
  for (const RecognizedWord& w : words) tallest = keep_max(tallest, w.height);
  // With a tallest word of 20 pixels, a gap must exceed 3.6 pixels to give a blank.
  const float threshold = 0.18f * tallest;
  std::string text;
  const RecognizedWord* previous = nullptr;
  for (const RecognizedWord& w : words) {
    // The engine's boxes hug each character's ink, so neighbouring CJK characters often stand further
    // apart than the gap rule allows; CJK text takes no blanks between its characters, as when lines
    // are joined.
    if (previous && !text.empty() && !w.text.empty() && !(is_cjk_wide(last_character(text)) && is_cjk_wide(first_character(w.text)))) {
      const float gap = w.x - (previous->x + previous->width);
      if (gap > threshold) text += ' ';  // false for a NaN gap
    }
    text += w.text;
    // A word with empty text also becomes the previous one, so the next gap is measured from its
    // box.
    previous = &w;
  }
  return text;
}

BoxF union_box(const BoxF& box, const BoxF& add) {
  const float left = keep_min(box.x, add.x);
  const float top = keep_min(box.y, add.y);
  const float right = keep_max(box.x + box.width, add.x + add.width);
  const float bottom = keep_max(box.y + box.height, add.y + add.height);
  return {left, top, right - left, bottom - top};
}

BoxF rotate_box(const BoxF& box, double angle_degrees, double picture_width, double picture_height) {
  if (picture_width == 0 || picture_height == 0 || angle_degrees == 0) return box;
  const double t = angle_degrees * 0.017453292519943295;
  const double cx = picture_width * 0.5, cy = picture_height * 0.5;
  const double c = std::cos(t), s = std::sin(t);
  const float right = box.x + box.width, bottom = box.y + box.height;
  const double corners[4][2] = {{box.x, box.y}, {right, box.y}, {box.x, bottom}, {right, bottom}};
  double min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN;
  for (const auto& p : corners) {
    // With y growing downwards, a positive angle turns clockwise. At 90 degrees in a 100 x 100
    // picture, the box at (10, 20) sized 30 x 10 becomes the one at (70, 10) sized 10 x 30.
    const double x = cx + (p[0] - cx) * c - (p[1] - cy) * s;
    const double y = cy + (p[0] - cx) * s + (p[1] - cy) * c;
    // Corners that are NaN are left out; if all four are, the result is NaN.
    if (std::isnan(x) || std::isnan(y)) continue;
    min_x = std::isnan(min_x) ? x : std::min(min_x, x);
    max_x = std::isnan(max_x) ? x : std::max(max_x, x);
    min_y = std::isnan(min_y) ? y : std::min(min_y, y);
    max_y = std::isnan(max_y) ? y : std::max(max_y, y);
  }
  return {static_cast<float>(min_x), static_cast<float>(min_y), static_cast<float>(max_x - min_x),
          static_cast<float>(max_y - min_y)};
}

std::vector<std::size_t> visual_rows(const std::vector<BoxF>& boxes) {
  const std::size_t n = boxes.size();
  std::vector<std::size_t> row(n);
  if (n < 2) return row;
  std::vector<float> cy(n);
  for (std::size_t i = 0; i < n; ++i) cy[i] = boxes[i].y + boxes[i].height * 0.5f;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Plain < on NaN would break the strict ordering that sorting requires.
    if (int c = total_compare(cy[a], cy[b])) return c < 0;
    if (int c = total_compare(boxes[a].x, boxes[b].x)) return c < 0;
    return a < b;
  });
  // Rows along the sorted order; each row is measured from its first box, never from its latest one.
  std::size_t current = 0, anchor = order[0];
  for (std::size_t k = 1; k < n; ++k) {
    const std::size_t i = order[k];
    const float h = keep_min(boxes[anchor].height, boxes[i].height);
    const float limit = 0.5f * (std::isnan(boxes[anchor].height) ? boxes[i].height : h);
    // Heights 20 and 12 give a limit of 6: a centre 5 pixels from the anchor's stays in the row,
    // one 6 away starts the next. The negated test also starts a row for a NaN distance or a zero
    // height.
    if (!(std::fabs(cy[i] - cy[anchor]) < limit)) {
      ++current;
      anchor = i;
    }
    row[i] = current;
  }
  return row;
}

void order_lines(std::vector<RecognizedLine>& lines) {
  const std::size_t n = lines.size();
  if (n < 2) return;
  std::vector<BoxF> boxes;
  boxes.reserve(n);
  for (const RecognizedLine& l : lines) boxes.push_back({l.x, l.y, l.width, l.height});
  const std::vector<std::size_t> row = visual_rows(boxes);
  std::vector<std::size_t> final_order(n);
  std::iota(final_order.begin(), final_order.end(), 0);
  std::stable_sort(final_order.begin(), final_order.end(), [&](std::size_t a, std::size_t b) {
    const RecognizedLine& la = lines[a];
    const RecognizedLine& lb = lines[b];
    if (row[a] != row[b]) return row[a] < row[b];
    // The later keys settle ties, so only lines equal in every field keep their incoming order.
    for (auto [fa, fb] : {std::pair{la.x, lb.x}, {la.y, lb.y}, {la.height, lb.height}, {la.width, lb.width}}) {
      if (int c = total_compare(fa, fb)) return c < 0;
    }
    if (int c = la.text.compare(lb.text)) return c < 0;
    return total_compare(la.confidence, lb.confidence) < 0;
  });
  std::vector<RecognizedLine> sorted;
  sorted.reserve(n);
  // Lines are moved only after sorting, because the comparison reads them through their indices.
  for (std::size_t i : final_order) sorted.push_back(std::move(lines[i]));
  lines = std::move(sorted);
}

std::string lines_json(const std::vector<RecognizedLine>& lines) {
  std::string json = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RecognizedLine& l = lines[i];
    if (i) json += ',';
    json += "{\"text\":" + core::quote_json_string(l.text) + ",\"confidence\":" + float_json(l.confidence) +
            ",\"x\":" + float_json(l.x) + ",\"y\":" + float_json(l.y) + ",\"width\":" + float_json(l.width) +
            ",\"height\":" + float_json(l.height) + "}";
  }
  return json + "]";
}

}  // namespace tovenix::ocr
