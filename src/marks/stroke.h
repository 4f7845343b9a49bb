#pragma once
// Pen strokes, line bodies and the pieces of arrow heads.

#include <cstdint>
#include <span>

#include "marks/canvas.h"
#include "marks/mark.h"

namespace tovenix::marks {

// Draws a pen stroke or a line body. Every covered pixel is written once however many segments
// cover it, so a translucent highlighter is no darker where it doubles back.
void draw_stroke(const Canvas& picture, std::span<const PointI> points, std::uint32_t stroke, Rgba color,
                 bool highlight, FillStyle blend, LineStyle line);
void draw_stroke(const Canvas& picture, std::span<const PointI> points, std::uint32_t stroke, Rgba color,
                 bool highlight, FillStyle blend, LineStyle line, Scratch& scratch);

// Draws one piece of an arrow head in the line's colour.
void draw_head(const Canvas& picture, const HeadShape& head, Rgba color);

}  // namespace tovenix::marks
