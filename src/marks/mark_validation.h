#pragma once
// Turning the page's records into marks: every name looked up, every number range-checked, rasters
// decoded, and positions and sizes converted from stage units into frame pixels relative to the
// selection. Stateless; every failure is one English sentence the page knows.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "marks/mark.h"
#include "marks/mark_input.h"

namespace tovenix::marks {

// The style part of a shape, with its widths scaled to frame pixels.
struct ShapeStyle {
  Rgba color;
  std::uint32_t stroke = 1;
  std::uint32_t radius = 0;
  LineStyle line = LineStyle::solid;
  FillStyle fill = FillStyle::none;
  ShapeKind shape = ShapeKind::rect;
};

// Checks and converts one record and appends its marks (none, one, or two for a text with a
// shadow); on an error nothing is appended.
Status build_mark(const MarkInput& input, const MarkStage& stage, std::vector<Mark>& marks);

Result<ShapeStyle> check_style(std::string_view color, double stroke, std::string_view shape,
                               std::string_view line, double radius, std::string_view fill,
                               double stage_width, std::uint32_t image_width);

// A stage rectangle widened to every frame pixel it touches.
Result<FrameRect> check_mark_region(double x, double y, double width, double height,
                                    double stage_width, double stage_height, std::uint32_t image_width,
                                    std::uint32_t image_height);

// A frame box clipped to the selection, relative to the selection's corner; "Drag inside the
// selection." when nothing is left, "Drag a larger area." when less than 2 pixels are left.
Result<FrameRect> clip_to_selection(const FrameRect& box, const MarkStage& stage);

// The box of a shape turned by `rotation` degrees, in frame pixels from the selection's corner. An
// unturned box is clipped to the selection, as `clip_to_selection` does. A turned box is kept whole: cutting the unturned box first would shorten
// and shift the turned outline, and a box that lies outside the selection may turn into it. Whatever
// falls outside the picture is simply not drawn.
Result<SelectionRect> check_shape_box(double x, double y, double width, double height, double rotation,
                                      const MarkStage& stage);

// A width sent in stage units, in frame pixels: scaled by the horizontal scale, at least 1, and at
// most twice the frame width, so a stage reported as a few units wide cannot make a stroke that is
// billions of pixels wide.
std::uint32_t scale_width(std::uint32_t width, double stage_width, std::uint32_t image_width);

}  // namespace tovenix::marks
