/*
 * Checks how a mark input in stage units becomes marks in the pixels of the selection's picture. A
 * value is multiplied by the ratio of frame to stage, 2 on the usual stage here, and positions
 * then lose the selection's corner, (20, 10). Small builders give inputs that pass as they stand;
 * tests alter a field and call build for the marks or error_of for the message. Two tests also
 * draw the result: one to see which rows a turned shape covers, the other to run extreme numbers
 * through building and drawing together.
 */
#include "marks/mark_validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "marks/rasterizer.h"
#include "marks/rgba_image.h"
#include "test_images.h"

namespace tovenix::marks {
namespace {

using testing::base64;
using testing::encode_png;

// The stage is drawn at half the frame's size; the selection starts at (20, 10) in the frame.
constexpr MarkStage kStage{100, 50, 200, 100, 20, 10, 120, 60};

ShapeInput shape(double x, double y, double w, double h) {
  ShapeInput s;
  s.x = x, s.y = y, s.width = w, s.height = h;
  s.color = "ff0000", s.stroke = 3, s.shape = "rect", s.line = "solid", s.radius = 5, s.fill = "none";
  return s;
}

// Starts from an empty vector on each call, so the marks returned come from this input alone.
Result<std::vector<Mark>> build(const MarkInput& input, const MarkStage& stage = kStage) {
  std::vector<Mark> marks;
  if (auto status = build_mark(input, stage, marks); !status) return fail(status.error());
  return marks;
}

// Returns an empty string when the build succeeds, so comparing it with an expected message also
// fails if the input was wrongly accepted.
std::string error_of(const MarkInput& input, const MarkStage& stage = kStage) {
  auto marks = build(input, stage);
  return marks ? "" : marks.error();
}

TEST(BuildShape, ConvertsClipsAndScales) {
  // Stage (20, 10) is frame (40, 20), which less the corner is (20, 10) again; the sizes 30 and 20
  // just double.
  auto marks = build(shape(20, 10, 30, 20));
  ASSERT_TRUE(marks) << marks.error();
  const auto& s = std::get<ShapeMark>(marks->at(0));
  EXPECT_EQ((SelectionRect{s.x, s.y, s.width, s.height}), (SelectionRect{20, 10, 60, 40}));
  EXPECT_EQ(s.stroke, 6u);
  EXPECT_EQ(s.radius, 10u);

  // In the frame the box runs from (0, 0) to (60, 40). The part left of 20 and above 10 is clipped
  // away, which leaves 40 by 30 at the selection's own corner.
  auto half_out = build(shape(0, 0, 30, 20));
  ASSERT_TRUE(half_out);
  const auto& h = std::get<ShapeMark>(half_out->at(0));
  EXPECT_EQ((SelectionRect{h.x, h.y, h.width, h.height}), (SelectionRect{0, 0, 40, 30}));
}

TEST(BuildShape, ReportsItsProblemsInOrder) {
  struct Case {
    const char* name;
    ShapeInput input;
    const char* error;
  };
  // Each input that breaks two rules shows which check runs first: the color is parsed before the
  // radius is checked, and both the style and its color come before the box.
  ShapeInput bad_color_and_radius = shape(20, 10, 30, 20);
  bad_color_and_radius.color = "red";
  bad_color_and_radius.radius = 500;
  ShapeInput bad_radius = shape(20, 10, 30, 20);
  bad_radius.radius = 90.4;
  ShapeInput outside_bad_color = shape(80, 40, 10, 5);
  outside_bad_color.color = "red";
  // The selection ends at frame (140, 70). Stage (80, 40) is frame (160, 80), wholly outside,
  // while stage 69.5 is frame 139, which leaves a single column.
  const Case cases[] = {
      {"colour before radius", bad_color_and_radius, "Pick a color."},
      {"radius range", bad_radius, "Corner radius is from 0 to 90."},
      {"style before box", outside_bad_color, "Pick a color."},
      {"wholly outside", shape(80, 40, 10, 5), "Drag inside the selection."},
      {"one pixel column inside", shape(69.5, 10, 10, 10), "Drag a larger area."},
      {"empty box", shape(20, 10, 0, 10), "Drag a larger area."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.input), c.error) << c.name;
  EXPECT_EQ(error_of(shape(20, 10, 30, 20), MarkStage{0, 50, 200, 100, 0, 0, 200, 100}),
            "The screen size is not ready.");
}

// A turned shape is drawn from its whole box: clipping the unturned box first would shorten and move
// it. The selection (stage 10, 5 to 70, 35) holds a bar 20 long and 4 thick, turned upright.
TEST(BuildShape, KeepsTheWholeBoxOfATurnedShape) {
  struct Case {
    const char* name;
    double centre_x, centre_y;
    std::int64_t column;  // the bar's middle column in the selection's picture
    std::int64_t top, bottom;  // the rows it covers there, the end excluded
  };
  // The first bar's centre, stage (65, 20), is (110, 30) in the picture. Upright it reaches 20
  // pixels up and down, so it covers rows 10 to 50. The second centre is (60, 66), giving rows 46
  // to 86, cut off at the picture's height of 60.
  const Case cases[] = {
      // Its unturned box runs past the selection's right edge.
      {"unturned box half outside", 65, 20, 110, 10, 50},
      // Its unturned box lies wholly below the selection; turned, its upper half is inside.
      {"unturned box wholly outside", 40, 38, 60, 46, 60},
  };
  for (const Case& c : cases) {
    ShapeInput bar = shape(c.centre_x - 10, c.centre_y - 2, 20, 4);
    bar.fill = "solid", bar.radius = 0, bar.rotation = 90;
    auto marks = build(bar);
    ASSERT_TRUE(marks) << c.name << ": " << marks.error();
    const auto& s = std::get<ShapeMark>(marks->at(0));
    // The size stays that of the unturned box, 20 by 4 doubled, with no part clipped off; the turn
    // is applied when the mark is drawn.
    EXPECT_EQ(s.width, 40u) << c.name;
    EXPECT_EQ(s.height, 8u) << c.name;

    // The white ground has 255 in every channel, so the red bar can be told from it only by green
    // or blue.
    RgbaImage picture{120, 60, std::vector<std::uint8_t>(120 * 60 * 4, 255)};
    picture = render_marks(picture, std::span<const Mark>(*marks));
    std::int64_t first = -1, last = -1;
    for (std::int64_t y = 0; y < 60; ++y) {
      // The offset 1 picks green, which drops to 0 under solid red; 128 puts the edge at half
      // coverage.
      if (picture.pixels[(y * 120 + c.column) * 4 + 1] < 128) {
        if (first < 0) first = y;
        // One past the row, so that `last` is an excluded end like `bottom`.
        last = y + 1;
      }
    }
    EXPECT_EQ(first, c.top) << c.name;
    EXPECT_EQ(last, c.bottom) << c.name;
  }
}

TEST(BuildShape, OnlyRectanglesKeepARadius) {
  ShapeInput ellipse = shape(20, 10, 30, 20);
  ellipse.shape = "ellipse";
  // Far out of range on purpose: for an ellipse the radius is dropped without being checked.
  ellipse.radius = 500;
  auto marks = build(ellipse);
  ASSERT_TRUE(marks) << marks.error();
  EXPECT_EQ(std::get<ShapeMark>(marks->at(0)).radius, 0u);
}

TEST(CheckMarkRegion, WidensToEveryTouchedPixel) {
  // The near edge is rounded down and the far edge up: 10.2 doubles to 20.4 and gives 20, while
  // 20.3 doubles to 40.6 and gives 41, hence a width of 21. The result is in frame pixels, without
  // the selection's corner taken off.
  EXPECT_EQ(*check_mark_region(10.2, 5.2, 10.1, 10.1, 100, 50, 200, 100), (FrameRect{20, 10, 21, 21}));
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // A coordinate that is not a number reaches the frame's edge.
  EXPECT_EQ(*check_mark_region(kNan, 5, kNan, 10, 100, 50, 200, 100), (FrameRect{0, 10, 200, 20}));
  EXPECT_EQ(*check_mark_region(-50, -50, 1000, 1000, 100, 50, 200, 100), (FrameRect{0, 0, 200, 100}));
  EXPECT_EQ(check_mark_region(0, 0, 10, 10, kNan, 50, 200, 100).error(), "The screen size is not ready.");
  EXPECT_EQ(check_mark_region(0, 0, 10, 10, 100, 50, 0, 100).error(), "The screen size is not ready.");
}

// The arguments are the width, the stage's width and the frame's width. The cap for a frame of 200
// is 400, which keeps a nearly zero stage from producing a width too big to draw or to fit an
// integer.
TEST(ScaleWidth, StaysWithinTwiceTheFrameWidth) {
  EXPECT_EQ(scale_width(3, 100, 200), 6u);
  EXPECT_EQ(scale_width(1, 1000, 200), 1u);  // 0.2 rounds to 0, raised to 1
  EXPECT_EQ(scale_width(3, 0, 200), 1u);     // the stage is not ready
  EXPECT_EQ(scale_width(3, 100, 0), 1u);
  // A stage reported a thousandth of a unit wide would scale a width of 50 to 10 million pixels.
  EXPECT_EQ(scale_width(50, 0.001, 200), 400u);
  EXPECT_EQ(scale_width(50, 1e-300, 200), 400u);
}

TEST(BuildPen, ConvertsPointsRoundingHalfAwayFromZero) {
  PenInput pen;
  // 10.25 doubles to 20.5, rounds to 21 and less 20 gives 1; -1.25 doubles to -2.5, rounds to -3
  // and gives -23. The huge values are held to the 32-bit range before the corner is taken off, so
  // x ends 20 below the maximum, and y stays at the minimum instead of wrapping round.
  pen.points = {{10.25, 5.25}, {-1.25, 0}, {1e12, -1e12}};
  pen.color = "#00FF00", pen.stroke = 2, pen.line = "dash", pen.blend = "multiply", pen.highlight = true;
  auto marks = build(pen);
  ASSERT_TRUE(marks) << marks.error();
  const auto& p = std::get<PenMark>(marks->at(0));
  EXPECT_EQ(p.points, (std::vector<PointI>{{1, 1}, {-23, -10},
                                            {std::numeric_limits<std::int32_t>::max() - 20,
                                             std::numeric_limits<std::int32_t>::min()}}));
  EXPECT_EQ(p.stroke, 4u);
  EXPECT_EQ(p.blend, FillStyle::multiply);
  EXPECT_EQ(p.line, LineStyle::dash);

  pen.blend = "solid";
  EXPECT_EQ(error_of(pen), "Pick transparent or multiply.");
  pen.blend = "translucent";
  pen.stroke = 60;
  EXPECT_EQ(error_of(pen), "Stroke width is from 1 to 50.");
}

LineInput line(std::vector<PointInput> points, bool arrow, const char* start, const char* end) {
  LineInput l;
  l.mode = "line", l.points = std::move(points), l.color = "000000", l.stroke = 1, l.line = "solid";
  l.arrow = arrow, l.start_head = start, l.end_head = end;
  return l;
}

TEST(BuildLine, ReadsHeadNamesOnlyWithTheArrowSwitchOn) {
  auto plain = build(line({{10, 5}, {30, 5}}, false, "junk", "more junk"));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_TRUE(std::get<LineMark>(plain->at(0)).heads.empty());
  // Both names are bad and the start head is the one reported, so it is parsed first.
  EXPECT_EQ(error_of(line({{10, 5}, {30, 5}}, true, "junk", "more junk")), "unknown arrow head: junk");

  auto arrow = build(line({{10, 5}, {30, 5}}, true, "none", "triangle"));
  ASSERT_TRUE(arrow) << arrow.error();
  const auto& m = std::get<LineMark>(arrow->at(0));
  ASSERT_EQ(m.heads.size(), 1u);
  EXPECT_FALSE(m.highlight);
  EXPECT_EQ(m.blend, FillStyle::translucent);
  // Frame x from 0 to 40 relative to the selection; the head size is min(10*2 + 3*2, 0.9*40) = 26
  // and the body ends 0.85 of it before the tip.
  EXPECT_EQ(m.points, (std::vector<PointI>{{0, 0}, {18, 0}}));
}

// The rectangle is kept as two corners, neither sorted nor clipped. The far one is stage (30 - 40,
// 20 + 0) = (-10, 20), which becomes (-20 - 20, 40 - 10) = (-40, 30), so the last two numbers are
// a position and not a size.
TEST(BuildErase, TakesTheRectangleAsItStands) {
  EraseInput rect;
  rect.shape = "rect", rect.x = 30, rect.y = 20, rect.width = -40, rect.height = 0, rect.size = 1;
  auto marks = build(rect);
  ASSERT_TRUE(marks) << marks.error();
  const auto& e = std::get<EraseMark>(marks->at(0));
  ASSERT_TRUE(e.rect);
  EXPECT_EQ(*e.rect, (EraseRect{40, 30, -40, 30}));

  EraseInput brush;
  brush.shape = "brush", brush.points = {{10, 5}}, brush.size = 5, brush.original = true;
  marks = build(brush);
  ASSERT_TRUE(marks);
  const auto& b = std::get<EraseMark>(marks->at(0));
  EXPECT_FALSE(b.rect);
  EXPECT_EQ(b.brush_radius, 5.0);
  EXPECT_TRUE(b.original);
  // The brush size goes through the same range check as a stroke, which is why the message speaks
  // of stroke width.
  brush.size = 0.5;
  EXPECT_EQ(error_of(brush), "Stroke width is from 1 to 50.");
}

StepInput step(std::uint32_t n) {
  StepInput s;
  s.x = 10, s.y = 5, s.n = n, s.color = "ffcc00", s.face = "ring", s.series = "roman", s.size = 28, s.guide = 7.25;
  return s;
}

TEST(BuildStep, ChecksAndScales) {
  auto marks = build(step(999));
  ASSERT_TRUE(marks) << marks.error();
  const auto& s = std::get<StepMark>(marks->at(0));
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.size, 56u);
  EXPECT_EQ(s.guide_length, 15);  // 14.5 rounds away from zero
  EXPECT_TRUE(s.note_pixels.empty());
  EXPECT_EQ(error_of(step(0)), "Step numbers run from 1 to 999.");
  EXPECT_EQ(error_of(step(1000)), "Step numbers run from 1 to 999.");

  // The size follows the mean scale, bounded like widths by twice the frame's longer side.
  auto tiny_stage = build(step(1), MarkStage{0.001, 0.001, 200, 100, 0, 0, 200, 100});
  ASSERT_TRUE(tiny_stage);
  EXPECT_EQ(std::get<StepMark>(tiny_stage->at(0)).size, 400u);
}

TEST(BuildStep, DecodesTheNoteRaster) {
  StepInput s = step(2);
  std::vector<std::uint8_t> rgba(3 * 2 * 4, 200);
  // The note's offset is only scaled, -4.5 to -9 and 3 to 6. Raw pixels take 3 * 2 * 4 = 24 bytes,
  // which must match the declared size.
  s.note_x = -4.5, s.note_y = 3, s.note_w = 3, s.note_h = 2, s.note_pixels = base64(rgba);
  auto marks = build(s);
  ASSERT_TRUE(marks) << marks.error();
  const auto& m = std::get<StepMark>(marks->at(0));
  EXPECT_EQ(m.note_x, -9);  // not moved by the selection's corner
  EXPECT_EQ(m.note_y, 6);
  EXPECT_EQ(m.note_pixels, rgba);
  EXPECT_EQ(m.note_width, 3u);

  // The declared size is still 3 by 2, but the width of 4 comes from the PNG itself.
  s.note_pixels = base64(encode_png(4, 1, std::vector<std::uint8_t>(16, 7)));  // a PNG keeps its size
  marks = build(s);
  ASSERT_TRUE(marks);
  EXPECT_EQ(std::get<StepMark>(marks->at(0)).note_width, 4u);
  // One byte short of the 24 that 3 by 2 needs.
  s.note_pixels = base64(std::vector<std::uint8_t>(23, 0));
  EXPECT_EQ(error_of(s), "The step note raster did not come back in one piece.");
}

TEST(BuildText, MakesOneMarkPerRasterShadowFirst) {
  TextInput text;
  text.x = 10, text.y = 5, text.pixel_width = 1, text.pixel_height = 1;
  // With neither raster present there is nothing to draw, which is a success with no marks and not
  // an error.
  EXPECT_TRUE(build(text)->empty());

  text.pixels = base64({1, 2, 3, 255});
  text.shadow_pixels = base64({0, 0, 0, 100});
  // One stage unit right of and below the text, so the shadow lands at (2, 2) while the text is at
  // (0, 0).
  text.shadow_x = 11, text.shadow_y = 6;
  auto marks = build(text);
  ASSERT_TRUE(marks) << marks.error();
  ASSERT_EQ(marks->size(), 2u);
  // Marks are drawn in list order, so the shadow must come first to lie under the text.
  EXPECT_EQ(std::get<TextMark>(marks->at(0)), (TextMark{{0, 0, 0, 100}, 2, 2, 1, 1}));
  EXPECT_EQ(std::get<TextMark>(marks->at(1)), (TextMark{{1, 2, 3, 255}, 0, 0, 1, 1}));
}

TEST(BuildMark, AppendsAllOfARecordOrNothing) {
  TextInput text;
  text.pixel_width = 1, text.pixel_height = 1;
  // The shadow is complete and would make a mark by itself; the text raster has 3 bytes of the 4
  // that one pixel needs. The failure must not leave the shadow behind in the caller's list.
  text.shadow_pixels = base64({0, 0, 0, 100});
  text.pixels = base64({1, 2, 3});  // short
  std::vector<Mark> marks(3);
  EXPECT_FALSE(build_mark(text, kStage, marks));
  EXPECT_EQ(marks.size(), 3u);
}

CoverInput cover(const char* shape_name) {
  CoverInput c;
  c.x = 20, c.y = 10, c.width = 10, c.height = 10, c.mode = "blur", c.amount = 6, c.color = "1c1c1e";
  c.shape = shape_name;
  return c;
}

TEST(BuildCover, TakesTheBrushFormOnlyForPen) {
  // An empty path succeeds without marks, unlike an empty box, which is refused for shapes.
  EXPECT_TRUE(build(cover("pen"))->empty());  // a brush without a path

  auto ellipse = build(cover("ellipse"));
  ASSERT_TRUE(ellipse) << ellipse.error();
  const auto& r = std::get<CoverMark>(ellipse->at(0));
  EXPECT_FALSE(r.brush);
  EXPECT_EQ((FrameRect{r.x, r.y, r.width, r.height}), (FrameRect{20, 10, 20, 20}));
  EXPECT_EQ(r.amount, 12u);
  EXPECT_EQ(r.grain, 24u);  // an absent grain means 12, scaled

  CoverInput brush = cover("pen");
  brush.points = {{10, 5}, {12, 5}};
  // An amount that is not a number falls back to 12, scaled to 24. The grain of 1 also ends at 24
  // and not at 2, so it takes the same fallback.
  brush.amount = std::numeric_limits<double>::quiet_NaN();
  brush.grain = 1;
  auto marks = build(brush);
  ASSERT_TRUE(marks) << marks.error();
  const auto& b = std::get<CoverMark>(marks->at(0));
  EXPECT_TRUE(b.brush);
  EXPECT_EQ(b.amount, 24u);
  EXPECT_EQ(b.grain, 24u);
  // A brush is described by its points alone; the box stays all zero even though the input carries
  // one.
  EXPECT_EQ((FrameRect{b.x, b.y, b.width, b.height}), (FrameRect{}));
  EXPECT_EQ(b.points, (std::vector<PointI>{{0, 0}, {4, 0}}));

  CoverInput bad = cover("rect");
  bad.mode = "smudge";
  EXPECT_EQ(error_of(bad), "Pick mosaic, blur, or a solid block.");
}

}  // namespace
}  // namespace tovenix::marks

namespace tovenix::marks {
namespace {

TEST(BuildAndRender, SurviveAnyNumbersThePageMightSend) {
  // Records of every kind with numbers from the edges of what JSON and the stage can carry, built
  // against stages that are not ready, tiny or huge, then drawn: nothing may crash, hang or reach
  // outside the frame (run under the sanitizers in CI's debug build).
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double numbers[] = {kNan, kInf, -kInf, 0, -1, 1e-300, 1e300, -2.5, 12.5, 3e9, 28, 1};
  const MarkStage stages[] = {{1e-9, 1e-9, 64, 48, 0, 0, 64, 48},   {0, 0, 64, 48, 0, 0, 64, 48},
                              {kNan, kInf, 64, 48, -5, -5, 64, 48}, {64, 48, 64, 48, 0, 0, 64, 48},
                              {1, 1, 3840, 2160, 3000, 2000, 64, 48}};
  std::size_t i = 0;
  // The counter runs on from call to call and wraps at the end of the table, so the fields get
  // shifting values, yet each run of the test builds the same records.
  const auto pick = [&] { return numbers[i++ % std::size(numbers)]; };
  std::vector<PointInput> path;
  // Braced initializers are evaluated left to right, so the pairs come out in table order: first
  // (NaN, infinity), then (-infinity, 0).
  for (int k = 0; k < 12; ++k) path.push_back({pick(), pick()});
  for (const MarkStage& stage : stages) {
    std::vector<Mark> marks;
    for (int round = 0; round < 12; ++round) {
      ShapeInput shape;
      shape.x = pick(), shape.y = pick(), shape.width = pick(), shape.height = pick(), shape.rotation = pick();
      shape.color = "336699", shape.stroke = 3, shape.shape = round % 2 ? "ellipse" : "rect", shape.line = "dot";
      shape.radius = 4, shape.fill = "translucent", shape.marker = round % 3 == 0;
      PenInput pen{path, "ff0000", 50, round % 2 == 0, "dash", "multiply"};
      LineInput line{"curve", path, "00ff00", 50, "dashdot", true, "dot", "stealth"};
      EraseInput erase{round % 2 ? "rect" : "brush", pick(), pick(), pick(), pick(), path, 50, true};
      StepInput step;
      step.x = pick(), step.y = pick(), step.n = 999, step.color = "000000", step.face = "ring";
      step.series = "roman", step.size = 50, step.arrow = true, step.guide = pick();
      CoverInput cover{pick(), pick(), pick(), pick(), round % 2 ? "blur" : "mosaic", pick(), "1c1c1e",
                       round % 2 ? "rect" : "pen", pick(), path};
      for (const MarkInput& input : std::vector<MarkInput>{shape, pen, line, erase, step, cover})
        (void)build_mark(input, stage, marks);
    }
    // The width is widened to size_t before the multiplication, so the byte count is not worked
    // out in a narrower type.
    std::vector<std::uint8_t> pixels(std::size_t{stage.sel_width} * stage.sel_height * 4, 128);
    draw_marks(pixels, stage.sel_width, stage.sel_height, marks);
    EXPECT_EQ(pixels.size(), std::size_t{stage.sel_width} * stage.sel_height * 4);
  }
}

}  // namespace
}  // namespace tovenix::marks
