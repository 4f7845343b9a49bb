#pragma once
// Filling an area of a picture in from its surroundings: a push-pull pyramid gives every masked
// pixel a first value from the known pixels around it, then smoothing sweeps relax the masked
// pixels towards their neighbours. Colours and weights are 32-bit floats.

#include <cstdint>
#include <vector>

#include "marks/canvas.h"

namespace tovenix::marks {

// A rectangle of the picture and which of its pixels are to be filled in (one byte per pixel of the
// region, row by row). Pixels not in the mask are known and never change.
struct InpaintRegion {
  std::int64_t x0 = 0, y0 = 0;
  std::int64_t width = 0, height = 0;
  std::vector<std::uint8_t> mask;
};

// Fills every masked pixel of the region, writing red, green and blue and alpha 255.
void inpaint(const Canvas& picture, const InpaintRegion& region);

}  // namespace tovenix::marks
