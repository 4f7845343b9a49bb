#include "ocr/page_split.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <optional>

namespace tovenix::ocr {
namespace {

// A band of blank rows between two runs of content rows: rows `top` to `bottom` (exclusive), with
// `lines_above` runs above it holding `content_above` of the content (a fraction).
struct Gap {
  std::uint32_t top = 0, bottom = 0;
  std::size_t lines_above = 0;
  double content_above = 0;
  std::uint32_t height() const { return bottom - top; }
};

struct Lines {
  std::size_t count = 0;
  std::vector<Gap> gaps;
};

// The runs of content rows (lines, mostly) and the gaps between them. The engine's work on a line
// grows with its length, not its height: each run weighs as much as its fullest row.
Lines find_lines(std::span<const std::uint32_t> rows) {
  Lines lines;
  std::vector<double> weights;
  std::optional<std::uint32_t> blank_from;
  for (std::uint32_t y = 0; y < rows.size(); ++y) {
    if (rows[y] == 0) {
      if (!weights.empty() && !blank_from) blank_from = y;
      continue;
    }
    if (blank_from || weights.empty()) {
      if (blank_from) lines.gaps.push_back({*blank_from, y, weights.size(), 0});
      weights.push_back(0);
    }
    blank_from.reset();
    weights.back() = std::max<double>(weights.back(), rows[y]);
  }
  lines.count = weights.size();
  std::partial_sum(weights.begin(), weights.end(), weights.begin());
  for (Gap& gap : lines.gaps) gap.content_above = weights[gap.lines_above - 1] / weights.back();
  return lines;
}

// Where a band of blank rows is cut: at `row`, with `blank_above` of the band's rows above the cut and
// `blank_below` below it.
struct Cut {
  std::uint32_t row = 0, blank_above = 0, blank_below = 0;
};

// The cut that shares `rows` best between two parts, if one is worth it (see plan_page_parts).
std::optional<Cut> find_cut(std::span<const std::uint32_t> rows) {
  Lines lines = find_lines(rows);
  std::vector<Gap>& gaps = lines.gaps;
  std::erase_if(gaps, [&](const Gap& g) {
    return g.content_above < 1.0 / 3 || g.content_above > 2.0 / 3 || g.lines_above < 2 || lines.count - g.lines_above < 2;
  });
  if (gaps.empty()) return std::nullopt;
  // Of the tallest gaps, the one that shares the content most evenly.
  const std::uint32_t tallest = std::ranges::max(gaps, {}, &Gap::height).height();
  std::erase_if(gaps, [&](const Gap& g) { return 4 * g.height() < 3 * tallest; });
  const Gap& chosen = std::ranges::min(gaps, {}, [](const Gap& g) { return std::fabs(g.content_above - 0.5); });
  const std::uint32_t row = chosen.top + chosen.height() / 2;
  return Cut{row, row - chosen.top, chosen.bottom - row};
}

// The cuts of rows `top` to `bottom`, top to bottom: the range in two, then each side in two, `halvings`
// deep, as far as a cut is worth it.
void find_cuts(std::span<const std::uint32_t> rows, std::uint32_t top, std::uint32_t bottom, int halvings,
               std::vector<Cut>& cuts) {
  if (halvings == 0) return;
  std::optional<Cut> cut = find_cut(rows.subspan(top, bottom - top));
  if (!cut) return;
  cut->row += top;
  find_cuts(rows, top, cut->row, halvings - 1, cuts);
  cuts.push_back(*cut);
  find_cuts(rows, cut->row, bottom, halvings - 1, cuts);
}

}  // namespace

std::vector<PagePart> plan_page_parts(std::span<const std::uint32_t> content_per_row, std::uint32_t margin,
                                      std::size_t readers) {
  const auto height = static_cast<std::uint32_t>(content_per_row.size());
  // As many halvings as leave a reader for every part: none for one reader, one for two or three, two
  // for four to seven, and so on.
  const int halvings = readers > 1 ? static_cast<int>(std::bit_width(readers)) - 1 : 0;
  std::vector<Cut> cuts;
  find_cuts(content_per_row, 0, height, halvings, cuts);

  // Each part runs from one cut (or the top) to the next (or the bottom), padded at its cuts.
  const auto pad = [margin](std::uint32_t blank) { return margin > blank ? margin - blank : 0; };
  std::vector<PagePart> parts;
  const Cut* above = nullptr;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const Cut* below = i < cuts.size() ? &cuts[i] : nullptr;
    const std::uint32_t top = above ? above->row : 0, bottom = below ? below->row : height;
    const std::uint32_t pad_top = above ? pad(above->blank_below) : 0, pad_bottom = below ? pad(below->blank_above) : 0;
    // A cut's row is blank; a part with no cut has no padding to copy.
    const std::uint32_t blank_row = above ? above->row : below ? below->row : 0;
    parts.push_back({top, bottom - top, pad_top, pad_bottom, blank_row});
    above = below;
  }
  return parts;
}

RgbaImage cut_page_part(const RgbaImage& picture, const PagePart& part) {
  const std::size_t stride = std::size_t(picture.width) * 4;
  RgbaImage out{picture.width, part.pad_top + part.height + part.pad_bottom, {}};
  out.pixels.reserve(stride * out.height);
  const auto row = [&](std::uint32_t y) { return picture.pixels.begin() + std::ptrdiff_t(stride * y); };
  for (std::uint32_t i = 0; i < part.pad_top; ++i) out.pixels.insert(out.pixels.end(), row(part.blank_row), row(part.blank_row + 1));
  out.pixels.insert(out.pixels.end(), row(part.y), row(part.y + part.height));
  for (std::uint32_t i = 0; i < part.pad_bottom; ++i) out.pixels.insert(out.pixels.end(), row(part.blank_row), row(part.blank_row + 1));
  return out;
}

void place_part_lines(std::vector<RecognizedLine>& lines, const PagePart& part, std::uint32_t height) {
  if (height == 0) return;
  const float padded = float(part.pad_top + part.height + part.pad_bottom), whole = float(height);
  for (RecognizedLine& line : lines) {
    line.y = (line.y * padded - float(part.pad_top) + float(part.y)) / whole;
    line.height = line.height * padded / whole;
  }
}

}  // namespace tovenix::ocr
