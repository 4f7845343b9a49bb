#pragma once
// Placing a raster the page drew (a text, watermark, shadow or step note) onto the picture.

#include <cstdint>
#include <span>

#include "marks/canvas.h"
#include "marks/mark.h"

namespace tovenix::marks {

// Places the raster's top-left pixel at (x, y). Over a transparent pixel the raster pixel replaces
// it; otherwise the colour is mixed by the raster's alpha and the result is opaque. Does nothing
// unless both sides are above 0, fit a signed 32-bit value, and the byte count is width x height x 4.
void composite_raster(const Canvas& picture, std::span<const std::uint8_t> raster, std::int64_t x,
                      std::int64_t y, std::uint32_t width, std::uint32_t height);

void draw_text(const Canvas& picture, const TextMark& text);

}  // namespace tovenix::marks
