/*
 * Plans the overlapping windows a long picture is read through, and undoes the cutting on the
 * lines that come back. map_strip_lines has to run before merge_strip_lines, because boxes from
 * two strips can be compared only once both are fractions of the whole picture.
 */
#include "ocr/strips.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace tovenix::ocr {
namespace {

// A NaN candidate is ignored. A NaN already in `current` stays and is caught by the negated tests
// in is_duplicate.
float keep_min(float current, float candidate) { return std::isnan(candidate) ? current : std::min(current, candidate); }
float keep_max(float current, float candidate) { return std::isnan(candidate) ? current : std::max(current, candidate); }

bool is_duplicate(const RecognizedLine& kept, const RecognizedLine& line) {
  const std::string_view text = trim_white_space(kept.text);
  if (text.empty() || text != trim_white_space(line.text)) return false;
  const float overlap_w = keep_min(kept.x + kept.width, line.x + line.width) - keep_max(kept.x, line.x);
  const float overlap_h = keep_min(kept.y + kept.height, line.y + line.height) - keep_max(kept.y, line.y);
  // Written as "not greater" so that NaN counts as no overlap too.
  if (!(overlap_w > 0) || !(overlap_h > 0)) return false;
  const float kept_area = kept.width * kept.height;
  const float line_area = line.width * line.height;
  const float smaller = keep_min(kept_area, line_area);
  if (!(smaller > 0)) return false;
  // Areas of 0.02 and 0.01 that share 0.006 give 0.6, a duplicate.
  return overlap_w * overlap_h / smaller >= 0.5f;
}

}  // namespace

bool fits_one_piece(std::uint32_t width, std::uint32_t height) {
  return width <= kMaxStripLength && height <= kMaxStripLength;
}

// For a height of 10000 the strips start at 0, 3920 and 7840, with lengths 4000, 4000 and 2160. An
// empty picture gets one strip of length zero.
StripPlan plan_strips(std::uint32_t width, std::uint32_t height) {
  StripPlan plan;
  plan.along_y = height >= width;
  // Kept in 64 bits so that offset plus length cannot wrap.
  const std::uint64_t total = std::max(width, height);
  std::uint64_t m = 0, n = std::min<std::uint64_t>(total, kMaxStripLength);
  for (;;) {
    plan.strips.push_back({static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(n)});
    const std::uint64_t end = m + n;
    if (end >= total) break;
    const std::uint64_t overlap = std::min<std::uint64_t>(n / 2, kStripOverlap);
    std::uint64_t next = end - overlap;
    if (next <= m) next = end;
    const std::uint64_t remaining = total - next;
    if (remaining < 2) break;
    n = std::min<std::uint64_t>(remaining, kMaxStripLength);
    m = next;
  }
  return plan;
}

void map_strip_lines(std::vector<RecognizedLine>& lines, const StripPlan& plan, const Strip& strip,
                     std::uint32_t width, std::uint32_t height) {
  const float m = static_cast<float>(strip.offset), n = static_cast<float>(strip.length);
  const float whole = static_cast<float>(plan.along_y ? height : width);
  for (RecognizedLine& line : lines) {
    float& position = plan.along_y ? line.y : line.x;
    float& extent = plan.along_y ? line.height : line.width;
    // With offset 3920 and length 4000 of 10000, a line at 0.5 lands at 0.392 + 0.2 = 0.592.
    position = m / whole + position * (n / whole);
    extent = extent * (n / whole);
  }
}

std::vector<RecognizedLine> merge_strip_lines(std::vector<RecognizedLine> lines) {
  std::vector<RecognizedLine> kept;
  kept.reserve(lines.size());
  for (RecognizedLine& line : lines) {
    // Compares with the lines kept so far; a more confident reading takes the earlier one's place
    // in the list.
    auto first = std::ranges::find_if(kept, [&](const RecognizedLine& k) { return is_duplicate(k, line); });
    if (first == kept.end()) kept.push_back(std::move(line));
    else if (line.confidence > first->confidence) *first = std::move(line);
  }
  return kept;
}

}  // namespace tovenix::ocr
