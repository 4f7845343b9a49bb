/*
 * Turns the words and numbers of a mark record into enum values, colors and whole numbers, and a
 * few enum values back into words. The parse functions for names share one lookup, which takes the
 * position of a word in its declared set as the enum value; the static_asserts make that cast
 * correct. Numbers go through one range check that both rounds and refuses. Nothing here keeps
 * state, and bad text or a bad number comes back as an error Result.
 */
#include "marks/mark_names.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/numeric.h"
#include "core/wire_shapes.h"

namespace tovenix::marks {
namespace {

using core::WireValueSet;
namespace words = core::shapes;

// Matching is exact, so a different case or a stray blank is refused. The index found is cast
// straight to the enum, which is right only for sets pinned by a static_assert below; a new enum
// needs its own.
template <class Enum>
Result<Enum> lookup(std::string_view text, const WireValueSet& set, std::string_view error) {
  for (std::size_t i = 0; i < set.values.size(); ++i)
    if (text == set.values[i]) return static_cast<Enum>(i);
  return fail(std::string(error));
}

// Each enumerator of marks/mark.h stands at the index of its word in the declared set (core/wire_shapes.h),
// which the page's unions come from: a word renamed or moved there stops this file compiling instead of
// drawing another style than the user picked.
template <class Enum>
constexpr bool in_declared_order(const WireValueSet& set, std::initializer_list<std::pair<Enum, std::string_view>> named) {
  // The sizes are compared first, so a word added to the set without a matching pair in the list
  // also stops the build.
  if (set.values.size() != named.size()) return false;
  for (const auto& [value, word] : named)
    if (set.values[std::to_underlying(value)] != word) return false;
  return true;
}

// The enum is named explicitly in these calls because a template argument cannot be deduced from a
// nested braced list.
static_assert(in_declared_order<LineStyle>(words::kLineStyles, {{LineStyle::solid, "solid"}, {LineStyle::dash, "dash"},
                                                     {LineStyle::dot, "dot"}, {LineStyle::dashdot, "dashdot"},
                                                     {LineStyle::dashdotdot, "dashdotdot"}}));
static_assert(in_declared_order<FillStyle>(words::kFillStyles, {{FillStyle::none, "none"}, {FillStyle::solid, "solid"},
                                                     {FillStyle::translucent, "translucent"},
                                                     {FillStyle::multiply, "multiply"}}));
static_assert(in_declared_order<ShapeKind>(words::kShapeKinds, {{ShapeKind::rect, "rect"}, {ShapeKind::ellipse, "ellipse"},
                                                     {ShapeKind::circle, "circle"}}));
static_assert(in_declared_order<StepFace>(words::kStepFaces, {{StepFace::fill, "fill"}, {StepFace::ring, "ring"},
                                                    {StepFace::hollow, "hollow"}, {StepFace::plain, "plain"},
                                                    {StepFace::square, "square"}}));
static_assert(in_declared_order<StepSeries>(words::kStepSeries, {{StepSeries::decimal, "decimal"}, {StepSeries::roman, "roman"},
                                                     {StepSeries::upper, "upper"}, {StepSeries::lower, "lower"}}));
static_assert(in_declared_order<CoverMode>(words::kCoverModes, {{CoverMode::mosaic, "mosaic"}, {CoverMode::blur, "blur"},
                                                     {CoverMode::solid, "solid"}}));
static_assert(in_declared_order<LineMode>(words::kLineModes, {{LineMode::line, "line"}, {LineMode::poly, "poly"},
                                                    {LineMode::curve, "curve"}}));
static_assert(in_declared_order<HeadKind>(words::kHeadKinds, {{HeadKind::none, "none"}, {HeadKind::triangle, "triangle"},
                                                    {HeadKind::open, "open"}, {HeadKind::stealth, "stealth"},
                                                    {HeadKind::dot, "dot"}, {HeadKind::diamond, "diamond"},
                                                    {HeadKind::bar, "bar"}}));

// Spelled out rather than left to std::isspace, which depends on the locale and is undefined for
// negative char values, such as bytes of UTF-8 text where char is signed.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns 0 to 15, or -1 for anything that is not a hex digit; parse_hex_color relies on the
// negative value to refuse the text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// With the range 1 to 50, 50.005 is accepted as 50 and 0.995 as 1, while 50.02 is refused for
// lying 0.02 from its rounded value and 2.5 for lying 0.5 from 3.
Result<std::uint32_t> check_range(double value, double lo, double hi, const char* error) {
  // NaN has to be stopped here: all the comparisons below are false for it, so it would reach the
  // integer cast, which is undefined for NaN.
  if (!std::isfinite(value)) return fail(error);
  const double rounded = num::round_half_away(value);
  if (rounded < lo || rounded > hi || std::fabs(value - rounded) >= 0.01) return fail(error);
  // The cast needs a value that is not negative, so lo must be 0 or more, as it is in the calls
  // below.
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

// Blanks are trimmed before the '#' signs, so " #FF8000 " gives 255, 128, 0, while "# FF8000"
// keeps its inner blank and fails the length test. Upper and lower case digits both work.
Result<Rgba> parse_hex_color(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Only the six-digit form is taken; three-digit shorthand and eight digits with alpha are
  // refused.
  if (text.size() != 6) return fail("Pick a color.");
  std::array<int, 6> digits{};
  for (std::size_t i = 0; i < 6; ++i) {
    digits[i] = hex_value(text[i]);
    if (digits[i] < 0) return fail("Pick a color.");
  }
  // Two digits make one channel: "80" is 8 * 16 + 0 = 128. Alpha is fixed at 255.
  return Rgba{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
              static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
              static_cast<std::uint8_t>(digits[4] * 16 + digits[5]), 255};
}

Result<FillStyle> parse_fill_style(std::string_view text) {
  return lookup<FillStyle>(text, words::kFillStyles, "Pick a fill from the row.");
}

// A blend is one of the fills that let the picture show through.
Result<FillStyle> parse_blend(std::string_view text) {
  // Membership is tested in the blend set, but the value is looked up in the fill set, because a
  // position in kBlends need not equal the FillStyle value.
  if (!words::kBlends.contains(text)) return fail("Pick transparent or multiply.");
  return lookup<FillStyle>(text, words::kFillStyles, "Pick transparent or multiply.");
}

Result<LineStyle> parse_line_style(std::string_view text) {
  return lookup<LineStyle>(text, words::kLineStyles, "Pick a line style from the row.");
}

Result<ShapeKind> parse_shape_kind(std::string_view text) {
  return lookup<ShapeKind>(text, words::kShapeKinds, "Pick a rectangle or an ellipse.");
}

Result<StepFace> parse_step_face(std::string_view text) {
  return lookup<StepFace>(text, words::kStepFaces, "Pick a step shape.");
}

Result<StepSeries> parse_step_series(std::string_view text) {
  return lookup<StepSeries>(text, words::kStepSeries, "Pick a step sequence.");
}

Result<CoverMode> parse_cover_mode(std::string_view text) {
  return lookup<CoverMode>(text, words::kCoverModes, "Pick mosaic, blur, or a solid block.");
}

Result<LineMode> parse_line_mode(std::string_view text) {
  // The joined message is a temporary that lives until the call ends; lookup copies it into its
  // error before that, so no view is left dangling.
  return lookup<LineMode>(text, words::kLineModes, "unknown line mode: " + std::string(text));
}

Result<HeadKind> parse_head_kind(std::string_view text) {
  return lookup<HeadKind>(text, words::kHeadKinds, "unknown arrow head: " + std::string(text));
}

// These index without a bounds check, so the argument must be one of the named enumerators; the
// asserts above then guarantee the matching word.
std::string_view line_style_name(LineStyle style) { return words::kLineStyles.values[std::to_underlying(style)]; }
std::string_view fill_style_name(FillStyle fill) { return words::kFillStyles.values[std::to_underlying(fill)]; }
std::string_view shape_kind_name(ShapeKind kind) { return words::kShapeKinds.values[std::to_underlying(kind)]; }

Result<std::uint32_t> check_stroke_width(double value) {
  return check_range(value, 1, 50, "Stroke width is from 1 to 50.");
}

// Zero is valid here, unlike for the two other checks, and check_style keeps it as a radius of 0
// pixels.
Result<std::uint32_t> check_corner_radius(double value) {
  return check_range(value, 0, 90, "Corner radius is from 0 to 90.");
}

Result<std::uint32_t> check_step_size(double value) {
  return check_range(value, 1, 50, "Step size is from 1 to 50.");
}

}  // namespace tovenix::marks
