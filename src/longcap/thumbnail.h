#pragma once
// The progress thumbnail: the output picture shrunk to at most 480 pixels on its longer side with a
// triangle (linear) filter.

#include <cstdint>
#include <functional>
#include <utility>

#include "base/rgba_image.h"

namespace tovenix::longcap {

inline constexpr std::uint32_t kThumbnailSide = 480;

// The thumbnail size of a width x height picture (unchanged when its longer side is at most 480).
std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t width, std::uint32_t height);

// Reads the picture's pixel at (x, y) (RGBA).
using PixelReader = std::function<const std::uint8_t*(std::uint32_t x, std::uint32_t y)>;

// The thumbnail of a width x height picture read through `pixel`. Each output pixel weighs at most
// 8 x 8 source pixels, spread evenly under the triangle, so the cost does not grow with the
// picture's length: a 30000-row picture is shrunk in the same time as a screen-sized one.
RgbaImage make_thumbnail(std::uint32_t width, std::uint32_t height, const PixelReader& pixel);

}  // namespace tovenix::longcap
