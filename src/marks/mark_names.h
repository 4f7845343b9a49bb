#pragma once
// The fixed value sets of mark records and the range checks of their numbers. Every error text is a
// sentence the page knows and translates.

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "marks/mark.h"

namespace tovenix::marks {

Result<Rgba> parse_hex_color(std::string_view text);
Result<FillStyle> parse_fill_style(std::string_view text);
Result<FillStyle> parse_blend(std::string_view text);
Result<LineStyle> parse_line_style(std::string_view text);
Result<ShapeKind> parse_shape_kind(std::string_view text);
Result<StepFace> parse_step_face(std::string_view text);
Result<StepSeries> parse_step_series(std::string_view text);
Result<CoverMode> parse_cover_mode(std::string_view text);
Result<LineMode> parse_line_mode(std::string_view text);
Result<HeadKind> parse_head_kind(std::string_view text);

// The names the page uses, for log lines.
std::string_view line_style_name(LineStyle style);
std::string_view fill_style_name(FillStyle fill);
std::string_view shape_kind_name(ShapeKind kind);

// Range checks: the value rounded half away from zero must lie in the range and the value must be
// within 0.01 of it; the rounded value is what is used from then on.
Result<std::uint32_t> check_stroke_width(double value);   // 1 to 50
Result<std::uint32_t> check_corner_radius(double value);  // 0 to 90
Result<std::uint32_t> check_step_size(double value);      // 1 to 50

}  // namespace tovenix::marks
