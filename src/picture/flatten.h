#pragma once
// Pictures without transparency, for formats that have none: transparent pixels become white.

#include <cstdint>
#include <vector>

#include "base/rgba_image.h"

namespace tovenix::picture {

// 3 bytes a pixel (red, green, blue), rows from the top with no padding.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Each colour channel c of a pixel with alpha a becomes (c * a + 255 * (255 - a) + 127) / 255 in
// integers; alpha is dropped. Fully transparent is white, opaque keeps its colour.
RgbImage flatten_onto_white(const RgbaImage& image);

// The RGB picture as RGBA with alpha 255.
RgbaImage opaque_rgba(const RgbImage& image);

}  // namespace tovenix::picture
