#pragma once
// Numbered step badges: a disc, ring, square or bare label centred on a point, with an optional
// arrow to the right, a guide bar along the bottom edge and a callout note. Badges are measured in
// whole pixel coordinates, not pixel centres.

#include <cstdint>

#include "marks/canvas.h"
#include "marks/mark.h"

namespace tovenix::marks {

// Writes the colour into every pixel of the square cx +- r, cy +- r whose squared distance from the
// centre lies between (max(r - k, 0))^2, truncated, and r^2.
void draw_ring(const Canvas& picture, std::int64_t cx, std::int64_t cy, std::int64_t r, double k, Rgba color);

// Writes the colour into every pixel of x0..x1, y0..y1, both ends included.
void fill_rect(const Canvas& picture, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Rgba color);

void draw_step(const Canvas& picture, const StepMark& step);

}  // namespace tovenix::marks
