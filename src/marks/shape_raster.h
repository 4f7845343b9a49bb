#pragma once
// Rectangles (with rounded corners), circles and ellipses, turned about their centre, with an
// outline band inside the box, dashed outlines, fills and the highlighter box.

#include <cstdint>

#include "marks/canvas.h"
#include "marks/mark.h"

namespace tovenix::marks {

void draw_shape(const Canvas& picture, const ShapeMark& shape);

// What the per-pixel rule does at pixel (x, y): nothing, the outline colour, or the rule of the
// inside (the highlighter box or the fill). draw_shape paints the same, but takes the deep inside
// of a shape row by row without measuring each pixel.
enum class ShapePixel : std::uint8_t { outside, outline, inside };
ShapePixel shape_pixel(const ShapeMark& shape, std::int64_t x, std::int64_t y);

// The distance from a point (|x|, |y|) in the first quadrant to the ellipse with half axes a and b.
double ellipse_distance(double a, double b, double x, double y);

}  // namespace tovenix::marks
