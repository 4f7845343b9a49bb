#include "platform/linux/ink_bounds.h"

#include <algorithm>
#include <array>
#include <optional>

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

PixelBox clamp_to(PixelBox box, std::uint32_t width, std::uint32_t height) {
  box.left = std::clamp<std::int32_t>(box.left, 0, std::int32_t(width));
  box.right = std::clamp<std::int32_t>(box.right, box.left, std::int32_t(width));
  box.top = std::clamp<std::int32_t>(box.top, 0, std::int32_t(height));
  box.bottom = std::clamp<std::int32_t>(box.bottom, box.top, std::int32_t(height));
  return box;
}

// Which grey levels are ink inside one box: the side of the box's own threshold (Otsu's) away from the
// colour most of the box's edge has. None when the box holds no contrast worth judging.
class InkRule {
 public:
  static std::optional<InkRule> of(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height,
                                   const PixelBox& box) {
    if (box.right - box.left < 3 || box.bottom - box.top < 3 || grey.size() < std::size_t(width) * height) return {};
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
    if (high - low < kLeastContrast) return {};
    const int level = otsu_level(histogram, std::uint64_t(box.right - box.left) * std::uint64_t(box.bottom - box.top));
    // The background is what most of the box's edge shows.
    std::uint64_t edge_dark = 0, edge = 0;
    const auto count_edge = [&](std::int32_t x, std::int32_t y) {
      edge_dark += at(x, y) <= level;
      ++edge;
    };
    for (std::int32_t x = box.left; x < box.right; ++x) count_edge(x, box.top), count_edge(x, box.bottom - 1);
    for (std::int32_t y = box.top + 1; y < box.bottom - 1; ++y) count_edge(box.left, y), count_edge(box.right - 1, y);
    return InkRule(level, 2 * edge_dark < edge);
  }

  bool is_ink(std::uint8_t value) const { return (value <= level_) == ink_is_dark_; }

 private:
  InkRule(int level, bool ink_is_dark) : level_(level), ink_is_dark_(ink_is_dark) {}
  int level_;
  bool ink_is_dark_;
};

// The widest run of columns with no ink between `top` and `bottom` that has a column with ink on either
// side of it, from `from` to `to` (exclusive); of runs as wide, the first. Empty (start == end) when there
// is none.
struct ColumnRun {
  std::int32_t start = 0, end = 0;
};

ColumnRun widest_blank_run(std::span<const std::uint8_t> grey, std::uint32_t width, const InkRule& rule,
                           std::int32_t from, std::int32_t to, std::int32_t top, std::int32_t bottom) {
  const auto blank = [&](std::int32_t x) {
    for (std::int32_t y = top; y < bottom; ++y) {
      if (rule.is_ink(grey[std::size_t(y) * width + std::size_t(x)])) return false;
    }
    return true;
  };
  ColumnRun widest;
  std::optional<std::int32_t> last_ink;
  for (std::int32_t x = from; x < to; ++x) {
    if (blank(x)) continue;
    if (last_ink && x - *last_ink - 1 > widest.end - widest.start) widest = {*last_ink + 1, x};
    last_ink = x;
  }
  return widest;
}

}  // namespace

PixelBox ink_bounds(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height, PixelBox box) {
  box = clamp_to(box, width, height);
  const std::optional<InkRule> rule = InkRule::of(grey, width, height, box);
  if (!rule) return box;
  PixelBox ink{box.right, box.bottom, box.left, box.top};
  for (std::int32_t y = box.top; y < box.bottom; ++y) {
    for (std::int32_t x = box.left; x < box.right; ++x) {
      if (!rule->is_ink(grey[std::size_t(y) * width + std::size_t(x)])) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x + 1);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink.left < ink.right ? ink : box;
}

void part_touching_words(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height,
                         std::span<PixelBox> words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    PixelBox& a = words[i - 1];
    PixelBox& b = words[i];
    if (a.right < b.left || !(a.left < b.left && a.right < b.right)) continue;
    const PixelBox both = clamp_to({a.left, std::min(a.top, b.top), b.right, std::max(a.bottom, b.bottom)}, width, height);
    const std::int32_t reach = (both.bottom - both.top) / 2;
    const std::int32_t from = std::max(both.left + 1, b.left - reach);
    const std::int32_t to = std::min(both.right - 1, a.right + reach);
    if (from >= to) continue;
    const std::optional<InkRule> rule = InkRule::of(grey, width, height, both);
    if (!rule) continue;
    const ColumnRun gap = widest_blank_run(grey, width, *rule, from, to, both.top, both.bottom);
    if (gap.start == gap.end) continue;
    // The engine's boxes are off by a part of a character, never most of one: a cut that would leave
    // either word less than a third of its box found a blank beyond the pair (the one after the next
    // word, say), not the one between them.
    const std::int32_t right = std::min(a.right, gap.start), left = std::max(b.left, gap.end);
    if (3 * (right - a.left) < a.right - a.left || 3 * (b.right - left) < b.right - b.left) continue;
    a.right = right;
    b.left = left;
  }
}

}  // namespace tovenix::platform::linux
