#include "marks/mark_names.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "base/numeric.h"

namespace tovenix::marks {
namespace {

template <class Enum, std::size_t N>
Result<Enum> lookup(std::string_view text, const std::array<std::string_view, N>& names,
                    std::string_view error) {
  for (std::size_t i = 0; i < N; ++i)
    if (text == names[i]) return static_cast<Enum>(i);
  return fail(std::string(error));
}

constexpr std::array<std::string_view, 5> kLineStyles = {"solid", "dash", "dot", "dashdot",
                                                         "dashdotdot"};
constexpr std::array<std::string_view, 4> kFillStyles = {"none", "solid", "translucent", "multiply"};
constexpr std::array<std::string_view, 3> kShapeKinds = {"rect", "ellipse", "circle"};
constexpr std::array<std::string_view, 5> kStepFaces = {"fill", "ring", "hollow", "plain", "square"};
constexpr std::array<std::string_view, 4> kStepSeries = {"decimal", "roman", "upper", "lower"};
constexpr std::array<std::string_view, 3> kCoverModes = {"mosaic", "blur", "solid"};
constexpr std::array<std::string_view, 3> kLineModes = {"line", "poly", "curve"};
constexpr std::array<std::string_view, 7> kHeadKinds = {"none", "triangle", "open", "stealth",
                                                        "dot",  "diamond",  "bar"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::uint32_t> check_range(double value, double lo, double hi, const char* error) {
  if (!std::isfinite(value)) return fail(error);
  const double rounded = num::round_half_away(value);
  if (rounded < lo || rounded > hi || std::fabs(value - rounded) >= 0.01) return fail(error);
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

Result<Rgba> parse_hex_color(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return fail("Pick a color.");
  std::array<int, 6> digits{};
  for (std::size_t i = 0; i < 6; ++i) {
    digits[i] = hex_value(text[i]);
    if (digits[i] < 0) return fail("Pick a color.");
  }
  return Rgba{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
              static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
              static_cast<std::uint8_t>(digits[4] * 16 + digits[5]), 255};
}

Result<FillStyle> parse_fill_style(std::string_view text) {
  return lookup<FillStyle>(text, kFillStyles, "Pick a fill from the row.");
}

Result<FillStyle> parse_blend(std::string_view text) {
  if (text == "translucent") return FillStyle::translucent;
  if (text == "multiply") return FillStyle::multiply;
  return fail("Pick transparent or multiply.");
}

Result<LineStyle> parse_line_style(std::string_view text) {
  return lookup<LineStyle>(text, kLineStyles, "Pick a line style from the row.");
}

Result<ShapeKind> parse_shape_kind(std::string_view text) {
  return lookup<ShapeKind>(text, kShapeKinds, "Pick a rectangle or an ellipse.");
}

Result<StepFace> parse_step_face(std::string_view text) {
  return lookup<StepFace>(text, kStepFaces, "Pick a step shape.");
}

Result<StepSeries> parse_step_series(std::string_view text) {
  return lookup<StepSeries>(text, kStepSeries, "Pick a step sequence.");
}

Result<CoverMode> parse_cover_mode(std::string_view text) {
  return lookup<CoverMode>(text, kCoverModes, "Pick mosaic, blur, or a solid block.");
}

Result<LineMode> parse_line_mode(std::string_view text) {
  return lookup<LineMode>(text, kLineModes, "unknown line mode: " + std::string(text));
}

Result<HeadKind> parse_head_kind(std::string_view text) {
  return lookup<HeadKind>(text, kHeadKinds, "unknown arrow head: " + std::string(text));
}

std::string_view line_style_name(LineStyle style) { return kLineStyles[std::to_underlying(style)]; }
std::string_view fill_style_name(FillStyle fill) { return kFillStyles[std::to_underlying(fill)]; }
std::string_view shape_kind_name(ShapeKind kind) { return kShapeKinds[std::to_underlying(kind)]; }

Result<std::uint32_t> check_stroke_width(double value) {
  return check_range(value, 1, 50, "Stroke width is from 1 to 50.");
}

Result<std::uint32_t> check_corner_radius(double value) {
  return check_range(value, 0, 90, "Corner radius is from 0 to 90.");
}

Result<std::uint32_t> check_step_size(double value) {
  return check_range(value, 1, 50, "Step size is from 1 to 50.");
}

}  // namespace tovenix::marks
