#pragma once
// Cover marks hide an area: a mosaic, a blur or a solid block over a rectangle, or a mosaic along a
// brushed path. Covers read the picture as the marks before them left it.

#include <cstdint>
#include <span>

#include "marks/canvas.h"
#include "marks/mark.h"

namespace tovenix::marks {

// For every pixel of a width x height RGBA block, the floor of the mean of the 2 * radius + 1 source
// pixels centred on it along its row (horizontal) or column; positions past the edge take the edge
// pixel. The destination must not overlap the source. A block with a zero side is left alone.
void box_blur_pass(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t radius, bool horizontal);

void draw_cover(const Canvas& picture, const CoverMark& cover, Scratch& scratch);

}  // namespace tovenix::marks
