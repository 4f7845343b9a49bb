#pragma once
// Cover marks hide an area: a mosaic, a blur or a solid block over a rectangle, or a mosaic along a
// brushed path. Covers read the picture as the marks before them left it.

#include <cstdint>

#include "marks/box_blur.h"
#include "marks/canvas.h"
#include "marks/mark.h"

namespace tovenix::marks {

void draw_cover(const Canvas& picture, const CoverMark& cover, Scratch& scratch);

}  // namespace tovenix::marks
