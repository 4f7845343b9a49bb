#include "platform/linux/ink_bounds.h"

#include <algorithm>
#include <array>

namespace tovenix::platform::linux {
namespace {

// Below this spread of grey levels the box is taken to hold no text worth tightening to.
constexpr int kLeastContrast = 48;

// Otsu's threshold: the level that best separates the histogram into two classes (dark is <= level).
int otsu_level(const std::array<std::uint32_t, 256>& histogram, std::uint64_t total) {
  double sum_all = 0;
  for (int i = 0; i < 256; ++i) sum_all += double(i) * histogram[i];
  double sum_dark = 0, best = -1;
  std::uint64_t dark = 0;
  int level = 127;
  for (int i = 0; i < 256; ++i) {
    dark += histogram[i];
    if (dark == 0) continue;
    const std::uint64_t light = total - dark;
    if (light == 0) break;
    sum_dark += double(i) * histogram[i];
    const double mean_dark = sum_dark / double(dark);
    const double mean_light = (sum_all - sum_dark) / double(light);
    const double between = double(dark) * double(light) * (mean_dark - mean_light) * (mean_dark - mean_light);
    if (between > best) {
      best = between;
      level = i;
    }
  }
  return level;
}

}  // namespace

PixelBox ink_bounds(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height, PixelBox box) {
  box.left = std::clamp<std::int32_t>(box.left, 0, std::int32_t(width));
  box.right = std::clamp<std::int32_t>(box.right, box.left, std::int32_t(width));
  box.top = std::clamp<std::int32_t>(box.top, 0, std::int32_t(height));
  box.bottom = std::clamp<std::int32_t>(box.bottom, box.top, std::int32_t(height));
  if (box.right - box.left < 3 || box.bottom - box.top < 3 || grey.size() < std::size_t(width) * height) return box;
  const auto at = [&](std::int32_t x, std::int32_t y) { return grey[std::size_t(y) * width + std::size_t(x)]; };

  std::array<std::uint32_t, 256> histogram{};
  int low = 255, high = 0;
  for (std::int32_t y = box.top; y < box.bottom; ++y) {
    for (std::int32_t x = box.left; x < box.right; ++x) {
      const std::uint8_t v = at(x, y);
      ++histogram[v];
      low = std::min<int>(low, v);
      high = std::max<int>(high, v);
    }
  }
  if (high - low < kLeastContrast) return box;
  const int level = otsu_level(histogram, std::uint64_t(box.right - box.left) * std::uint64_t(box.bottom - box.top));

  // The background is what most of the box's edge shows.
  std::uint64_t edge_dark = 0, edge = 0;
  const auto count_edge = [&](std::int32_t x, std::int32_t y) {
    edge_dark += at(x, y) <= level;
    ++edge;
  };
  for (std::int32_t x = box.left; x < box.right; ++x) count_edge(x, box.top), count_edge(x, box.bottom - 1);
  for (std::int32_t y = box.top + 1; y < box.bottom - 1; ++y) count_edge(box.left, y), count_edge(box.right - 1, y);
  const bool ink_is_dark = 2 * edge_dark < edge;

  PixelBox ink{box.right, box.bottom, box.left, box.top};
  for (std::int32_t y = box.top; y < box.bottom; ++y) {
    for (std::int32_t x = box.left; x < box.right; ++x) {
      if ((at(x, y) <= level) != ink_is_dark) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x + 1);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink.left < ink.right ? ink : box;
}

}  // namespace tovenix::platform::linux
