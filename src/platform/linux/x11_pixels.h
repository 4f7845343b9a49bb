#pragma once
// How the X server stores screen pixels, and turning its rows into RGBA.

#include <cstdint>

#include "base/result.h"

struct _XDisplay;

namespace tovenix::platform::linux {

// 32-bit pixels whose red, green and blue are whole bytes somewhere in the word.
struct PixelLayout {
  std::uint32_t red_shift = 16;
  std::uint32_t green_shift = 8;
  std::uint32_t blue_shift = 0;
  // The server's byte order differs from this machine's.
  bool swapped = false;
};

// The layout of the root window's pixels, or the "Unsupported screen pixel format: ..." text when
// they are not 32-bit pixels with 8-bit channels (16-bit and palette screens).
Result<PixelLayout> root_pixel_layout(_XDisplay* display);

// The layout of pixels with these masks, when each is one whole byte.
Result<PixelLayout> layout_from_masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue, int bits_per_pixel,
                                      bool swapped);

// Converts `count` server pixels at `src` into RGBA bytes at `dst`, alpha 255.
void server_row_to_rgba(const PixelLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count);

}  // namespace tovenix::platform::linux
