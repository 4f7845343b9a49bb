#pragma once
// Synthetic screenshot-like frames for the marks benchmarks: flat panels, thin text-like strokes
// and a gradient, fixed so every run measures the same work.

#include <cstdint>
#include <vector>

#include "marks/rgba_image.h"

namespace tovenix::marks::bench {

inline RgbaImage screenshot_frame(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * w + x) * 4];
      const bool panel = (x / 320 + y / 180) % 3 == 0;
      const bool glyph = (y % 18 < 12) && (x % 9 == 0 || (y % 18 == 5 && x % 9 < 6)) && (x / 480) % 2 == 1;
      const auto shade = static_cast<std::uint8_t>(180 + (x + y) % 60);
      p[0] = glyph ? 30 : panel ? 240 : shade;
      p[1] = glyph ? 30 : panel ? 242 : static_cast<std::uint8_t>(shade - 20);
      p[2] = glyph ? 36 : panel ? 245 : static_cast<std::uint8_t>(255 - shade / 2);
      p[3] = 255;
    }
  return image;
}

}  // namespace tovenix::marks::bench
