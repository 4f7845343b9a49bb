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

// Reads row `r` of the picture: `width` RGBA pixels.
using RowReader = std::function<const std::uint8_t*(std::uint32_t r)>;

// Shrinks a width x height picture read row by row to out_width x out_height. Each output pixel
// weighs at most 4 source rows and 8 source columns, spread evenly under the triangle, so the cost
// hardly grows with the picture's length: a 30000-row picture shrinks about as fast as a screen.
RgbaImage shrink_picture(std::uint32_t width, std::uint32_t height, std::uint32_t out_width, std::uint32_t out_height,
                         const RowReader& row);

}  // namespace tovenix::longcap
