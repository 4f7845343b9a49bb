/*
 * Paints the tray icon into an RGBA buffer by counting samples. draw_tray_picture tests points in
 * each pixel against a rounded square and the eight bars from corner_marks, then turns the two
 * counts into a colour and an alpha. The geometry is given as fractions of the picture's side, so
 * one routine serves any size. tray_icon_variant_for takes no part in the drawing: it maps a width
 * to an index into kTrayVariantSizes.
 */
#include "core/tray_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tovenix::core {
namespace {

// Each pixel is sampled on a 4 x 4 grid; the share of samples inside a shape is its coverage.
constexpr int kSamples = 4;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBackground{37, 99, 235};
constexpr Rgb kMarks{255, 255, 255};

struct Box {
  double left, top, right, bottom;
  // Half-open: a sample on the right or bottom edge is outside.
  bool contains(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
};

bool inside_rounded_square(double x, double y, double size) {
  const double inset = size / 16.0;
  const double radius = size * 0.22;
  const double lo = inset + radius;
  const double hi = size - inset - radius;
  if (x < inset || y < inset || x >= size - inset || y >= size - inset) return false;
  // Clamping gives the nearest point of the inner square, so along straight sides one difference
  // is 0 and only corners are cut. For size 16, lo is 4.52 and hi 11.48; clamp needs lo <= hi.
  const double cx = std::clamp(x, lo, hi);
  const double cy = std::clamp(y, lo, hi);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// The four corner marks: each an L of two bars around a square frame in the middle of the icon.
std::array<Box, 8> corner_marks(double size) {
  const double frame_lo = size * 0.27;
  const double frame_hi = size * 0.73;
  const double arm = size * 0.17;
  // The floor matters at 16 pixels, where 0.09 of the size is only 1.44.
  const double bar = std::max(1.5, size * 0.09);
  std::array<Box, 8> boxes{};
  std::size_t i = 0;
  for (const double x : {frame_lo, frame_hi}) {
    for (const double y : {frame_lo, frame_hi}) {
      // The signs turn both bars inwards. At size 32 the left bar runs from 8.64 to 14.08, the
      // right one from 23.36 back to 17.92.
      const double sx = x == frame_lo ? 1.0 : -1.0;
      const double sy = y == frame_lo ? 1.0 : -1.0;
      const double x_end = x + sx * arm;
      const double y_end = y + sy * arm;
      const double x_bar = x + sx * bar;
      const double y_bar = y + sy * bar;
      // A negative sign puts the end before the start; contains() needs them in ascending order.
      boxes[i++] = {std::min(x, x_end), std::min(y, y_bar), std::max(x, x_end), std::max(y, y_bar)};
      boxes[i++] = {std::min(x, x_bar), std::min(y, y_end), std::max(x, x_bar), std::max(y, y_end)};
    }
  }
  return boxes;
}

std::uint8_t to_byte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

int tray_icon_variant_for(int small_icon_width) {
  const int width = small_icon_width < 1 ? 16 : small_icon_width;
  // Stops one short, so the last variant takes all wider icons.
  for (int variant = 0; variant < kTrayVariantCount - 1; ++variant) {
    if (width <= kTrayVariantSizes[variant]) return variant;
  }
  return kTrayVariantCount - 1;
}

platform::TrayImage draw_tray_picture(int size) {
  platform::TrayImage image;
  image.width = image.height = std::max(1, size);
  image.rgba.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 0);
  const double extent = image.width;
  const auto marks = corner_marks(extent);
  for (int py = 0; py < image.height; ++py) {
    for (int px = 0; px < image.width; ++px) {
      int in_square = 0;
      int in_marks = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples;
          const double y = py + (sy + 0.5) / kSamples;
          if (!inside_rounded_square(x, y, extent)) continue;
          ++in_square;
          if (std::ranges::any_of(marks, [&](const Box& box) { return box.contains(x, y); })) ++in_marks;
        }
      }
      if (in_square == 0) continue;
      // Divides by the samples inside the square, not by 16, so edge pixels keep their full colour
      // and only alpha fades. With 8 inside and 4 of them in marks, red is 146 and alpha 128.
      const double mark_share = static_cast<double>(in_marks) / in_square;
      std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(py) * image.width + px) * 4];
      pixel[0] = to_byte(kMarks.r * mark_share + kBackground.r * (1 - mark_share));
      pixel[1] = to_byte(kMarks.g * mark_share + kBackground.g * (1 - mark_share));
      pixel[2] = to_byte(kMarks.b * mark_share + kBackground.b * (1 - mark_share));
      pixel[3] = to_byte(255.0 * in_square / (kSamples * kSamples));
    }
  }
  return image;
}

}  // namespace tovenix::core
