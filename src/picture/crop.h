#pragma once
// Cutting a selection out of a picture.

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "base/rgba_image.h"

namespace tovenix::picture {

inline constexpr std::string_view kDragLargerText = "Drag a larger area.";
inline constexpr std::string_view kOutsideScreenText = "The selection is outside the screen.";

// The region of `image` at (x, y) of the given size, clipped to the image; at least 2 x 2 pixels.
Result<RgbaImage> crop_selection(const RgbaImage& image, std::uint32_t x, std::uint32_t y,
                                 std::uint32_t width, std::uint32_t height);

}  // namespace tovenix::picture
