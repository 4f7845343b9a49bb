#pragma once
// A fixed screenshot-like frame for the capture benchmarks: a desktop gradient, windows with flat
// panels, title bars and rows of text-like strokes, and a photo-like area of noise.

#include <cstdint>
#include <vector>

#include "capture/captured_image.h"

namespace tovenix::capture::bench {

inline CapturedImage screenshot_frame(std::uint32_t w, std::uint32_t h) {
  CapturedImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * w + x) * 4];
      // Desktop: a diagonal gradient.
      std::uint8_t r = static_cast<std::uint8_t>(40 + (x * 60) / w), g = static_cast<std::uint8_t>(70 + (y * 80) / h),
                   b = static_cast<std::uint8_t>(120 + ((x + y) * 60) / (w + h));
      // Windows on a 3 x 2 grid, each with a title bar, a side panel and lines of text.
      const std::uint32_t cell_w = w / 3, cell_h = h / 2;
      const std::uint32_t cx = x % cell_w, cy = y % cell_h;
      if (cx > 40 && cx < cell_w - 40 && cy > 40 && cy < cell_h - 40) {
        const bool title = cy < 80;
        const bool side = cx < 300;
        r = g = b = title ? 225 : side ? 243 : 255;
        const std::uint32_t line = (cy - 100) % 28;
        const bool text_row = !title && cy > 100 && line < 14;
        const bool glyph = text_row && ((cx * 7 + cy * 3 + (cx / 9) * 11) % 13 < 4) && (cx % 9) < 6;
        if (glyph) r = g = b = 32;
        // A photo in one window.
        if (x / cell_w == 1 && y / cell_h == 1 && !title && !side) {
          noise = noise * 1664525u + 1013904223u;
          r = static_cast<std::uint8_t>((x / 4) + (noise >> 29));
          g = static_cast<std::uint8_t>((y / 3) + (noise >> 28));
          b = static_cast<std::uint8_t>(128 + (noise >> 27));
        }
      }
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  }
  return image;
}

}  // namespace tovenix::capture::bench
