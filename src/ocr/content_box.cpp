/*
 * Finds the part of a picture that stands out from its background, cuts it out, and maps lines
 * read on the cut back to the whole. The background is taken from the outermost pixels, and one
 * colour tolerance decides what is content for both the box and the row counts. The box used for
 * the cut must also be the one given to place_lines, with the size of the uncut picture.
 */
#include "ocr/content_box.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "picture/crop.h"

namespace tovenix::ocr {
namespace {

// Anti-aliased edges and faint rules count as content; differences a lossless screenshot's background
// never has below this (the sum over red, green and blue).
constexpr int kTrace = 24;

std::uint32_t rgb_at(const RgbaImage& picture, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = picture.pixels.data() + (std::size_t(y) * picture.width + x) * 4;
  return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Needs at least one pixel, since w - 1 and h - 1 would wrap at 0. On a tie the smallest packed
// colour wins: the map is ordered and max_element keeps the first maximum.
std::uint32_t edge_colour(const RgbaImage& picture) {
  std::map<std::uint32_t, std::size_t> counts;
  const std::uint32_t w = picture.width, h = picture.height;
  for (std::uint32_t x = 0; x < w; ++x) {
    ++counts[rgb_at(picture, x, 0)];
    ++counts[rgb_at(picture, x, h - 1)];
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    ++counts[rgb_at(picture, 0, y)];
    ++counts[rgb_at(picture, w - 1, y)];
  }
  return std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first;
}

// Differences of 8, 8 and 8 sum to 24 and still pass as background; 9, 8 and 8 make 25 and count
// as content.
bool differs(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) sum += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
  return sum > kTrace;
}

}  // namespace

FrameRect content_box(const RgbaImage& picture, std::uint32_t margin) {
  const FrameRect whole{0, 0, picture.width, picture.height};
  if (picture.width == 0 || picture.height == 0 || !picture.well_formed()) return whole;
  const std::uint32_t background = edge_colour(picture);
  // The bounds start inverted, so the first content pixel sets all four, and left stays above
  // right only when there is none.
  std::uint32_t left = picture.width, top = picture.height, right = 0, bottom = 0;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      if (!differs(rgb_at(picture, x, y), background)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (left > right) return whole;
  // Comparing before subtracting keeps the unsigned values from wrapping. In a width of 100,
  // content from 40 to 90 with margin 32 gives x0 = 8, x1 = 99 and a box 92 wide.
  const std::uint32_t x0 = left > margin ? left - margin : 0, y0 = top > margin ? top - margin : 0;
  const std::uint32_t x1 = std::min<std::uint64_t>(std::uint64_t{right} + margin, picture.width - 1);
  const std::uint32_t y1 = std::min<std::uint64_t>(std::uint64_t{bottom} + margin, picture.height - 1);
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::vector<std::uint32_t> content_per_row(const RgbaImage& picture) {
  std::vector<std::uint32_t> rows(picture.height);
  if (picture.width == 0 || picture.height == 0 || !picture.well_formed()) return rows;
  const std::uint32_t background = edge_colour(picture);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::uint32_t left = background;
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint32_t here = rgb_at(picture, x, y);
      // Only changes of colour count: white, black, black, white on a white background adds 1.
      rows[y] += differs(here, background) && (x == 0 || differs(here, left));
      left = here;
    }
  }
  return rows;
}

std::uint32_t content_margin(double scale, int factor) {
  // A scale that is not a number above 1 (a broken display record) is taken as an unscaled display.
  const double display = std::isfinite(scale) && scale > 1.0 ? std::min(scale, 8.0) : 1.0;
  // Scale 1.5 with factor 2 gives 32 * 1.5 / 2 = 24; a factor below 1 is taken as 1.
  return static_cast<std::uint32_t>(std::lround(kContentMargin * display / std::max(factor, 1)));
}

RgbaImage content_of(RgbaImage picture, const FrameRect& box) {
  if (box == FrameRect{0, 0, picture.width, picture.height}) return picture;
  // A box from `content_box` lies inside the picture and is at least 2 x 2 wherever the picture is.
  auto part = picture::crop_selection(picture, box.x, box.y, box.width, box.height);
  return part ? std::move(*part) : std::move(picture);
}

void place_lines(std::vector<RecognizedLine>& lines, const FrameRect& box, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return;
  const float fw = float(width), fh = float(height);
  for (RecognizedLine& line : lines) {
    // With a box at 100, 200 wide, in a picture of 400, x = 0.5 becomes (100 + 100) / 400 = 0.5,
    // and a width of 0.5 becomes 0.25.
    line.x = (float(box.x) + line.x * float(box.width)) / fw;
    line.width = line.width * float(box.width) / fw;
    line.y = (float(box.y) + line.y * float(box.height)) / fh;
    line.height = line.height * float(box.height) / fh;
  }
}

}  // namespace tovenix::ocr
