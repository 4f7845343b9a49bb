/*
 * Fills the masked pixels of a rectangle from the known pixels around them. The rectangle is
 * copied into a float level, which is halved repeatedly down to a single pixel while weights
 * record how much of each cell is known. The levels are then walked back from coarse to fine to
 * give unknown pixels a colour, and the finest one is smoothed. Only masked pixels are written
 * back to the picture, so known ones keep their exact bytes.
 */
#include "marks/inpaint.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovenix::marks {
namespace {

constexpr int kSmoothingSweeps = 24;

// A weight of 1 means fully known, 0 unknown, and a fraction says how much of the area beneath a
// coarse pixel is known.
struct Level {
  std::int64_t width = 0, height = 0;
  std::vector<float> rgb;     // three values a pixel
  std::vector<float> weight;  // one a pixel
  std::size_t index(std::int64_t x, std::int64_t y) const { return static_cast<std::size_t>(y * width + x); }
};

// Masked pixels keep colour 0 and weight 0, so their old colour has no influence on the fill. The
// mask needs width times height entries, as it is indexed like the level.
Level base_level(const Canvas& picture, const InpaintRegion& region) {
  Level level{region.width, region.height, {}, {}};
  level.rgb.assign(static_cast<std::size_t>(region.width * region.height) * 3, 0.0f);
  level.weight.assign(static_cast<std::size_t>(region.width * region.height), 0.0f);
  for (std::int64_t y = 0; y < region.height; ++y)
    for (std::int64_t x = 0; x < region.width; ++x) {
      const std::size_t i = level.index(x, y);
      if (region.mask[i]) continue;
      const std::uint8_t* p = picture.at(region.x0 + x, region.y0 + y);
      level.rgb[i * 3] = p[0], level.rgb[i * 3 + 1] = p[1], level.rgb[i * 3 + 2] = p[2];
      level.weight[i] = 1.0f;
    }
  return level;
}

// The next coarser level: each pixel the weighted mean of the up to four below it.
Level push(const Level& fine) {
  // Halves are rounded up so that an odd last column or row still gets a cell: a width of 5 goes
  // to 3, 2, 1.
  Level coarse{(fine.width + 1) / 2, (fine.height + 1) / 2, {}, {}};
  coarse.rgb.assign(static_cast<std::size_t>(coarse.width * coarse.height) * 3, 0.0f);
  coarse.weight.assign(static_cast<std::size_t>(coarse.width * coarse.height), 0.0f);
  for (std::int64_t j = 0; j < coarse.height; ++j)
    for (std::int64_t i = 0; i < coarse.width; ++i) {
      float sum = 0, r = 0, g = 0, b = 0;
      int count = 0;
      for (std::int64_t dy = 0; dy < 2; ++dy)
        for (std::int64_t dx = 0; dx < 2; ++dx) {
          const std::int64_t x = 2 * i + dx, y = 2 * j + dy;
          if (x >= fine.width || y >= fine.height) continue;
          const std::size_t k = fine.index(x, y);
          const float w = fine.weight[k];
          sum += w;
          r += w * fine.rgb[k * 3], g += w * fine.rgb[k * 3 + 1], b += w * fine.rgb[k * 3 + 2];
          ++count;
        }
      // With nothing known below, the cell stays at weight 0, and the division by the sum is
      // avoided.
      if (sum <= 0) continue;
      const std::size_t k = coarse.index(i, j);
      coarse.rgb[k * 3] = r / sum, coarse.rgb[k * 3 + 1] = g / sum, coarse.rgb[k * 3 + 2] = b / sum;
      // Dividing by the pixels that exist, not by 4, lets a cell at an odd edge reach full weight.
      // Two known pixels out of four give 0.5, while the colour is the mean of those two alone.
      coarse.weight[k] = sum / static_cast<float>(count);
    }
  return coarse;
}

// Gives every pixel of a level that is not fully known a value from the filled level above it.
void pull(Level& fine, const Level& coarse) {
  // Maps a fine pixel's centre to the coarse grid and finds the two cells to blend. For v = 3, u
  // is 1.25, so cells 1 and 2 are mixed with f = 0.25. For v = 0, u is -0.25 and is clamped to the
  // first cell.
  const auto sample_axis = [](std::int64_t v, std::int64_t size, std::int64_t& a, std::int64_t& b, float& f) {
    float u = (static_cast<float>(v) + 0.5f) * 0.5f - 0.5f;
    u = std::clamp(u, 0.0f, static_cast<float>(size - 1));
    a = static_cast<std::int64_t>(std::floor(u));
    b = std::min(a + 1, size - 1);
    f = u - static_cast<float>(a);
  };
  for (std::int64_t y = 0; y < fine.height; ++y) {
    std::int64_t y0, y1;
    float fy;
    sample_axis(y, coarse.height, y0, y1, fy);
    for (std::int64_t x = 0; x < fine.width; ++x) {
      const std::size_t k = fine.index(x, y);
      const float w = fine.weight[k];
      if (w >= 1) continue;
      std::int64_t x0, x1;
      float fx;
      sample_axis(x, coarse.width, x0, x1, fx);
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](std::int64_t cx, std::int64_t cy) { return coarse.rgb[coarse.index(cx, cy) * 3 + c]; };
        const float top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const float bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        const float sample = top * (1 - fy) + bottom * fy;
        float& own = fine.rgb[k * 3 + c];
        // A partly known pixel keeps its own colour in proportion to its weight; an unknown one
        // takes the bilinear sample whole.
        own = w > 0 ? sample * (1 - w) + own * w : sample;
      }
    }
  }
}

// Gauss-Seidel sweeps: each masked pixel takes the mean of its neighbours inside the region as they
// stand, those already updated in the same sweep included.
void smooth(Level& level, const std::vector<std::uint8_t>& mask) {
  std::vector<std::pair<std::int64_t, std::int64_t>> masked;  // row by row, left to right
  for (std::int64_t y = 0; y < level.height; ++y)
    for (std::int64_t x = 0; x < level.width; ++x)
      if (mask[level.index(x, y)]) masked.emplace_back(x, y);
  for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep)
    for (const auto& [x, y] : masked) {
      float r = 0, g = 0, b = 0;
      int count = 0;
      const auto add = [&](std::int64_t nx, std::int64_t ny) {
        // Neighbours beyond the rectangle are left out of the mean, so an edge pixel averages
        // three and a corner pixel two when both sides exceed one pixel.
        if (nx < 0 || ny < 0 || nx >= level.width || ny >= level.height) return;
        const std::size_t n = level.index(nx, ny);
        r += level.rgb[n * 3], g += level.rgb[n * 3 + 1], b += level.rgb[n * 3 + 2];
        ++count;
      };
      add(x - 1, y), add(x + 1, y), add(x, y - 1), add(x, y + 1);
      // Reached in a region of one pixel, which has no neighbours and keeps its value.
      if (count == 0) continue;
      const float n = static_cast<float>(count);
      const std::size_t k = level.index(x, y);
      level.rgb[k * 3] = r / n, level.rgb[k * 3 + 1] = g / n, level.rgb[k * 3 + 2] = b / n;
    }
}

// The clamp precedes the conversion because converting an out-of-range float to a byte is
// undefined.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

}  // namespace

void inpaint(const Canvas& picture, const InpaintRegion& region) {
  if (region.width <= 0 || region.height <= 0) return;
  std::vector<Level> levels;
  levels.push_back(base_level(picture, region));
  while (levels.back().width >= 2 || levels.back().height >= 2) levels.push_back(push(levels.back()));

  // This reference is taken only once the vector has stopped growing, as a later push_back could
  // invalidate it.
  Level& top = levels.back();
  // White stands in here; otherwise the zero colour of an unknown top would spread down as black.
  if (top.weight[0] <= 0) top.rgb = {255.0f, 255.0f, 255.0f};  // nothing known in the whole region
  // Runs from the second coarsest level to the finest, because each pull reads a level that must
  // already be filled. With three levels, i is 1 and then 0; with one level the loop does nothing.
  for (std::size_t i = levels.size() - 1; i-- > 0;) pull(levels[i], levels[i + 1]);

  Level& base = levels.front();
  smooth(base, region.mask);
  for (std::int64_t y = 0; y < region.height; ++y)
    for (std::int64_t x = 0; x < region.width; ++x) {
      const std::size_t k = base.index(x, y);
      if (!region.mask[k]) continue;
      std::uint8_t* p = picture.at(region.x0 + x, region.y0 + y);
      p[0] = to_byte(base.rgb[k * 3]), p[1] = to_byte(base.rgb[k * 3 + 1]), p[2] = to_byte(base.rgb[k * 3 + 2]);
      p[3] = 255;
    }
}

}  // namespace tovenix::marks
