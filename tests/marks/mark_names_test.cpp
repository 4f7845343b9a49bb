/*
 * Pins down how the words and numbers of a mark record become colors, checked widths and enum
 * values, together with the exact message for each kind of refusal. Accepted and refused inputs
 * sit side by side in tables, so a parser that grows more lenient fails as surely as one that
 * grows stricter.
 */
#include "marks/mark_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovenix::marks {
namespace {

TEST(ParseHexColor, AcceptsBlanksNumberSignsAndCapitals) {
  for (const char* text : {"1a2b3c", "  1a2b3c\t", "#1a2b3c", "##1a2b3c", "1A2B3C", " #1A2b3C "}) {
    auto c = parse_hex_color(text);
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(*c, (Rgba{0x1a, 0x2b, 0x3c, 255})) << text;
  }
}

// Three-digit shorthand and eight digits with alpha are both refused. "# 123456" shows that blanks
// are trimmed from the ends only, not after the number sign.
TEST(ParseHexColor, RefusesEverythingElse) {
  for (const char* text : {"", "12345", "123", "12345678", "# 123456", "12345g", "0x1234", "1234 56"}) {
    auto c = parse_hex_color(text);
    ASSERT_FALSE(c) << text;
    EXPECT_EQ(c.error(), "Pick a color.");
  }
}

TEST(RangeChecks, RoundAndAllowOneHundredthOfSlack) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double v;
    std::optional<std::uint32_t> stroke;
  };
  // A value must lie within 0.01 of a whole number in the range: 0.995 is 0.005 from 1 and passes,
  // while 1.02 is 0.02 away and 7.4999 is 0.4999 away from 7. Zero and -1 are whole but out of
  // range.
  const Case cases[] = {{0.995, 1u},      {50.004, 50u},     {1, 1u},           {7.4999, std::nullopt},
                        {1.02, std::nullopt}, {50.5, std::nullopt}, {0, std::nullopt}, {kNan, std::nullopt},
                        {-1, std::nullopt}, {INFINITY, std::nullopt}};
  for (const auto& c : cases) {
    auto r = check_stroke_width(c.v);
    EXPECT_EQ(r.has_value(), c.stroke.has_value()) << c.v;
    if (r && c.stroke) {
      EXPECT_EQ(*r, *c.stroke);
    } else if (!r) {
      EXPECT_EQ(r.error(), "Stroke width is from 1 to 50.");
    }
  }
  EXPECT_EQ(*check_corner_radius(0), 0u);
  // 90.4 would round to 90, which is in range, but it is 0.4 off and so must not be rounded
  // quietly.
  EXPECT_EQ(check_corner_radius(90.4).error(), "Corner radius is from 0 to 90.");
  EXPECT_EQ(*check_step_size(28), 28u);
  EXPECT_EQ(check_step_size(51).error(), "Step size is from 1 to 50.");
}

TEST(NameParsers, AcceptTheirExactSetsOnly) {
  EXPECT_EQ(*parse_fill_style("multiply"), FillStyle::multiply);
  EXPECT_EQ(parse_fill_style("Solid").error(), "Pick a fill from the row.");
  EXPECT_EQ(*parse_blend("translucent"), FillStyle::translucent);
  // Blends share the FillStyle type with fills but accept fewer words, so a valid enum value such
  // as solid is still refused here.
  EXPECT_EQ(parse_blend("solid").error(), "Pick transparent or multiply.");
  EXPECT_EQ(*parse_line_style("dashdotdot"), LineStyle::dashdotdot);
  EXPECT_EQ(parse_line_style("dotted").error(), "Pick a line style from the row.");
  EXPECT_EQ(*parse_shape_kind("circle"), ShapeKind::circle);
  EXPECT_EQ(parse_shape_kind("square").error(), "Pick a rectangle or an ellipse.");
  EXPECT_EQ(*parse_step_face("square"), StepFace::square);
  EXPECT_EQ(parse_step_face("disc").error(), "Pick a step shape.");
  EXPECT_EQ(*parse_step_series("roman"), StepSeries::roman);
  EXPECT_EQ(parse_step_series("greek").error(), "Pick a step sequence.");
  EXPECT_EQ(*parse_cover_mode("blur"), CoverMode::blur);
  EXPECT_EQ(parse_cover_mode("pixelate").error(), "Pick mosaic, blur, or a solid block.");
  EXPECT_EQ(*parse_line_mode("curve"), LineMode::curve);
  EXPECT_EQ(parse_line_mode("spline").error(), "unknown line mode: spline");
  EXPECT_EQ(*parse_head_kind("bar"), HeadKind::bar);
  EXPECT_EQ(parse_head_kind("arrow").error(), "unknown arrow head: arrow");
}

}  // namespace
}  // namespace tovenix::marks
