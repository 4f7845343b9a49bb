#pragma once
// A shaded canvas over memory a test owns, to fill or compare without a window to lend it.

#include <cstddef>
#include <cstdint>

#include "platform/shaded_canvas.h"

namespace tovenix::test {

inline platform::ShadedCanvas canvas_over(std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
                                          std::uint32_t height, std::uint8_t shade_alpha) {
  platform::ShadedCanvas canvas;
  canvas.pixels = pixels;
  canvas.stride = stride;
  canvas.width = width;
  canvas.height = height;
  canvas.shade_alpha = shade_alpha;
  return canvas;
}

}  // namespace tovenix::test
