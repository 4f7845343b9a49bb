/*
 * Checks the mark rasteriser by drawing on small plain frames and comparing the result with sets
 * of pixels, rows of characters or single colours. Most cases follow one path: build a frame,
 * render marks into a new image, then collect the pixels that changed. Expected results come from
 * simple geometry on pixel centres, from hand-worked values, or from a slower per-pixel rule that
 * the fast row-based code must match. The random cases use fixed seeds, and the last case feeds
 * extreme field values to the whole renderer.
 */
#include "marks/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "marks/coverage.h"
#include "marks/rgba_image.h"
#include "marks/shape_raster.h"

namespace tovenix::marks {
namespace {

// Red on grey gives a different result under each blend used here, so a drawn pixel shows both
// that it was touched and by which rule.
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGrey{200, 200, 200, 255};
constexpr Rgba kClear{0, 0, 0, 0};

RgbaImage frame(std::uint32_t w, std::uint32_t h, Rgba fill) {
  // Widening to size_t before multiplying keeps the byte count out of 32-bit arithmetic; at() does
  // the same for its offset.
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    image.pixels[i] = fill.r, image.pixels[i + 1] = fill.g, image.pixels[i + 2] = fill.b, image.pixels[i + 3] = fill.a;
  return image;
}

Rgba at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Pixels are stored row by row, 4 bytes each, with no padding. There is no bounds check, so x
  // and y must lie inside the image.
  const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The pixels that differ from the frame they were drawn on.
std::set<std::pair<int, int>> changed(const RgbaImage& before, const RgbaImage& after) {
  // A pixel painted in the colour it already had does not count as changed, so the mark's colour
  // must differ from the frame's. Both images must have the same size, as the loops use only the
  // first one's.
  std::set<std::pair<int, int>> out;
  for (std::uint32_t y = 0; y < before.height; ++y)
    for (std::uint32_t x = 0; x < before.width; ++x)
      if (at(before, x, y) != at(after, x, y)) out.insert({static_cast<int>(x), static_cast<int>(y)});
  return out;
}

// The reference for round shapes. Pixel (x, y) has its centre at (x + 0.5, y + 0.5), and a centre
// exactly r away counts as covered. It is worked out with hypot alone, apart from the rasteriser's
// own code.
std::set<std::pair<int, int>> centres_within(double cx, double cy, double r, int w, int h) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) out.insert({x, y});
  return out;
}

// Taking the vector by value lets the tests pass a braced list of different mark types. The span
// only points into that vector, which lives until the call returns.
RgbaImage render(const RgbaImage& base, std::vector<Mark> marks) { return render_marks(base, std::span<const Mark>(marks)); }

// The defaults give a plain solid pen. The blend matters only together with highlight: the dash
// test below passes translucent to a plain pen and still expects full red.
PenMark pen(std::vector<PointI> points, std::uint32_t stroke, bool highlight = false,
            FillStyle blend = FillStyle::translucent, LineStyle line = LineStyle::solid) {
  return PenMark{std::move(points), stroke, kRed, highlight, blend, line};
}

TEST(Coverage, RunsMatchThePerPixelTest) {
  // The row-run search must find exactly the pixels the plain per-pixel test finds, for any segment.
  std::mt19937 rng(7);
  // The coordinates reach beyond the 64 x 48 area on every side, so segments that are partly or
  // wholly outside it are tried too.
  std::uniform_real_distribution<double> coord(-20, 80), half(0, 25);
  std::uniform_int_distribution<int> grid(-20, 80);
  for (int trial = 0; trial < 3000; ++trial) {
    const bool on_grid = trial % 2 == 0;  // integer end points hit exact ties on pixel centres
    const Segment s = on_grid ? Segment{double(grid(rng)), double(grid(rng)), double(grid(rng)), double(grid(rng))}
                              : Segment{coord(rng), coord(rng), coord(rng), coord(rng)};
    // Every fifth trial rounds the half width to a multiple of 0.5. With grid end points this puts
    // pixel centres exactly on the edge, where the run search and the per-pixel test could round
    // differently.
    const double h = trial % 5 == 0 ? std::round(half(rng) * 2) / 2 : half(rng);
    // Every seventh trial uses a segment only 0.05 long, which is nearly a dot, so its direction
    // hardly matters beside its width.
    const SegmentTest test(trial % 7 == 0 ? Segment{s.ax, s.ay, s.ax + 0.05, s.ay} : s, h, 0.01);
    const SpanBox box = segment_box(test, 64, 48);
    std::set<std::pair<int, int>> runs, brute;
    // A run is half open: x0 is covered and x1 is the first column after it. Both sets are taken
    // from the same box, so a difference comes from the run search and not from the box.
    for_each_covered_run(test, box, [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
      for (auto x = x0; x < x1; ++x) runs.insert({int(x), int(y)});
    });
    // covers() needs somewhere to write its t, which this comparison does not use.
    double t;
    for (auto y = box.ys.lo; y < box.ys.hi; ++y)
      for (auto x = box.xs.lo; x < box.xs.hi; ++x)
        if (test.covers(x + 0.5, y + 0.5, t)) brute.insert({int(x), int(y)});
    ASSERT_EQ(runs, brute) << "trial " << trial << " segment (" << s.ax << "," << s.ay << ")-(" << s.bx << ","
                           << s.by << ") half width " << h;
  }
}

TEST(Blend, FollowsTheWriteRules) {
  struct Case {
    const char* name;
    Rgba under;
    Blend blend;
    Rgba expected;
  };
  // The clear rows show the alpha of each blend: 96, 90 and 102 out of 255. On grey, the
  // highlighter's red channel is 200 + 55 * 96 / 255 = 220.7, so 221, and its green is 200 * 159 /
  // 255 = 124.7, so 125. On a clear pixel the mark's colour is stored at full strength, not
  // darkened by the black beneath. Multiply leaves such a pixel as it was, hidden colour included.
  const Case cases[] = {
      {"highlighter", kGrey, Blend::highlighter, {221, 125, 125, 255}},
      {"highlighter on clear", kClear, Blend::highlighter, {255, 0, 0, 96}},
      {"marker", kGrey, Blend::marker, {219, 129, 129, 255}},
      {"marker on clear", kClear, Blend::marker, {255, 0, 0, 90}},
      {"translucent", kGrey, Blend::translucent, {222, 120, 120, 255}},
      {"translucent on clear", kClear, Blend::translucent, {255, 0, 0, 102}},
      {"multiply", kGrey, Blend::multiply, {200, 0, 0, 255}},
      {"multiply leaves clear pixels", {1, 2, 3, 0}, Blend::multiply, {1, 2, 3, 0}},
      {"opaque", {1, 2, 3, 0}, Blend::opaque, kRed},
  };
  for (const auto& c : cases) {
    std::uint8_t px[4] = {c.under.r, c.under.g, c.under.b, c.under.a};
    write_pixel(px, kRed, c.blend);
    EXPECT_EQ((Rgba{px[0], px[1], px[2], px[3]}), c.expected) << c.name;
  }
}

TEST(DrawStroke, ADotCoversTheCentresWithinHalfItsWidth) {
  const RgbaImage base = frame(40, 40, kGrey);
  EXPECT_EQ(changed(base, render(base, {pen({{20, 20}}, 6)})), centres_within(20, 20, 3, 40, 40));
  // A highlighter's half width is max(1.5 w, 6).
  EXPECT_EQ(changed(base, render(base, {pen({{20, 20}}, 6, true)})), centres_within(20, 20, 9, 40, 40));
  // 1.5 * 2 is only 3, so the minimum of 6 applies; above, 1.5 * 6 = 9 wins.
  EXPECT_EQ(changed(base, render(base, {pen({{20, 20}}, 2, true)})), centres_within(20, 20, 6, 40, 40));
}

TEST(DrawStroke, StrokeZeroIsOnePixelWide) {
  const RgbaImage base = frame(20, 10, kGrey);
  const auto px = changed(base, render(base, {pen({{2, 5}, {12, 5}}, 0)}));
  // Centres within 0.5 of y = 5: rows 4 (centre 4.5) and 5 (centre 5.5), columns 2 to 11.
  std::set<std::pair<int, int>> expected;
  // Columns 1 and 12 stay clear: their centres are 0.5 past an end and 0.5 off the line, so 0.71
  // from the end point.
  for (int x = 2; x < 12; ++x) expected.insert({x, 4}), expected.insert({x, 5});
  EXPECT_EQ(px, expected);
}

TEST(DrawStroke, DashesUseAUnitOfAtLeastTwoPixels) {
  const RgbaImage base = frame(40, 10, kGrey);
  const RgbaImage dashed = render(base, {pen({{0, 5}, {40, 5}}, 1, false, FillStyle::translucent, LineStyle::dash)});
  std::string row;
  for (std::uint32_t x = 0; x < 40; ++x) row += at(dashed, x, 5) == kRed ? '#' : '.';
  // Stroke 1 is raised to a unit of 2, giving dashes of 4 units (8 pixels) and gaps of 3 units (6
  // pixels). The pattern repeats every 14 pixels, and the last gap is cut by the frame.
  EXPECT_EQ(row, "########......########......########....");

  const RgbaImage highlighted =
      render(base, {pen({{0, 5}, {40, 5}}, 1, true, FillStyle::translucent, LineStyle::dash)});
  // A highlighter ignores the dash style: the whole row is painted, with no gaps.
  for (std::uint32_t x = 0; x < 40; ++x) EXPECT_EQ(at(highlighted, x, 5), (Rgba{221, 125, 125, 255})) << x;
}

TEST(DrawStroke, AHighlighterIsNoDarkerWhereItCrossesItself) {
  const RgbaImage base = frame(60, 60, kGrey);
  const RgbaImage out =
      render(base, {pen({{10, 10}, {50, 50}, {50, 10}, {10, 50}, {30, 30}, {30, 30}}, 10, true, FillStyle::multiply)});
  for (const auto& [x, y] : changed(base, out)) ASSERT_EQ(at(out, x, y), (Rgba{200, 0, 0, 255}));
  EXPECT_EQ(at(out, 30, 30), (Rgba{200, 0, 0, 255}));
}

ShapeMark box(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t stroke,
              FillStyle fill = FillStyle::none, ShapeKind kind = ShapeKind::rect) {
  ShapeMark s;
  // Radius, rotation, marker and line style keep the defaults of ShapeMark; tests that need them
  // set them afterwards.
  s.x = x, s.y = y, s.width = w, s.height = h, s.stroke = stroke, s.color = kRed, s.fill = fill, s.shape = kind;
  return s;
}

TEST(DrawShape, TheOutlineBandLiesInsideTheBox) {
  const RgbaImage base = frame(20, 20, kGrey);
  const auto px = changed(base, render(base, {box(5, 5, 10, 10, 3)}));
  std::set<std::pair<int, int>> frame_of_3;
  // The box covers pixels 5 to 14. A band of 3 measured inwards takes 5 to 7 and 12 to 14 on each
  // axis, leaving the 4 x 4 middle untouched.
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x)
      if (x < 8 || x >= 12 || y < 8 || y >= 12) frame_of_3.insert({x, y});
  EXPECT_EQ(px, frame_of_3);
  // A box one pixel wide draws nothing, even with a solid fill. The random shape test further down
  // therefore starts its sides at 2.
  EXPECT_TRUE(changed(base, render(base, {box(5, 5, 1, 10, 3, FillStyle::solid)})).empty());
}

TEST(DrawShape, RadiusIsClampedToHalfTheShorterSide) {
  const RgbaImage base = frame(20, 20, kGrey);
  ShapeMark rounded = box(5, 5, 10, 10, 1, FillStyle::solid);
  rounded.radius = 90;
  ShapeMark circle = box(5, 5, 10, 10, 1, FillStyle::solid, ShapeKind::circle);
  // A radius of 5 on a 10 x 10 box is the circle that fits it.
  EXPECT_EQ(changed(base, render(base, {rounded})), changed(base, render(base, {circle})));
  EXPECT_EQ(changed(base, render(base, {circle})), centres_within(10, 10, 5, 20, 20));
}

TEST(DrawShape, ACircleFitsTheShorterSideAtTheCentre) {
  const RgbaImage base = frame(60, 40, kGrey);
  // The circle takes half of the shorter side, 20 / 2 = 10, as its radius, and sits at the middle
  // of the box, (10 + 40 / 2, 10 + 20 / 2) = (30, 20).
  EXPECT_EQ(changed(base, render(base, {box(10, 10, 40, 20, 1, FillStyle::solid, ShapeKind::circle)})),
            centres_within(30, 20, 10, 60, 40));
}

TEST(DrawShape, AMarkerBoxPaintsItsWholeInside) {
  const RgbaImage base = frame(20, 20, kGrey);
  ShapeMark marker = box(2, 2, 10, 10, 3);
  marker.marker = true;
  marker.line = LineStyle::dot;
  RgbaImage out = render(base, {marker});
  // All 10 x 10 pixels change although the fill is none and the line style is dot: a marker box
  // has no gaps and no empty middle.
  EXPECT_EQ(changed(base, out).size(), 100u);
  EXPECT_EQ(at(out, 6, 6), (Rgba{219, 129, 129, 255}));
  // For a marker, the multiply fill selects the blend, in place of the usual 90 out of 255 mix.
  marker.fill = FillStyle::multiply;
  out = render(base, {marker});
  EXPECT_EQ(at(out, 6, 6), (Rgba{200, 0, 0, 255}));
}

TEST(DrawShape, DashGapsShowThePictureNotTheFill) {
  const RgbaImage base = frame(40, 40, kGrey);
  ShapeMark dashed = box(0, 0, 40, 40, 2, FillStyle::solid);
  dashed.color = {0, 0, 255, 255};
  dashed.line = LineStyle::dash;
  const RgbaImage out = render(base, {dashed});
  // Along the top side: unit 2, on 8, off 6, measured from the top-left corner.
  std::string row;
  for (std::uint32_t x = 0; x < 30; ++x) row += at(out, x, 0) == kGrey ? '.' : '#';
  // Even with a solid fill, the gaps in the band stay grey. The fill must stop at the band's inner
  // edge, or it would close the gaps.
  EXPECT_EQ(row, "########......########......##");
  EXPECT_EQ(at(out, 20, 20), dashed.color);  // the fill inside the band
}

TEST(DrawShape, TurnsAboutTheCentre) {
  const RgbaImage base = frame(40, 40, kGrey);
  ShapeMark bar = box(10, 18, 20, 4, 1, FillStyle::solid);
  // The bar spans x 10 to 30 and y 18 to 22, so its centre is (20, 20). A quarter turn about that
  // point swaps the two extents, and the edges still fall on whole pixels, so the expected set is
  // exact.
  bar.rotation = 90;
  const auto px = changed(base, render(base, {bar}));
  std::set<std::pair<int, int>> upright;
  for (int y = 10; y < 30; ++y)
    for (int x = 18; x < 22; ++x) upright.insert({x, y});
  EXPECT_EQ(px, upright);
}

TEST(DrawShape, PaintsWhatThePerPixelRuleSays) {
  // draw_shape takes the deep inside of a shape row by row; every pixel must still come out as the
  // per-pixel rule decides, for any kind, turn, size, stroke, radius and style.
  std::mt19937 rng(11);
  // A position up to 30 plus a side up to 70 reaches 100, so some shapes are cut by the 96-pixel
  // frame. A radius up to 40 is often larger than the shape allows, which brings in the clamping.
  std::uniform_int_distribution<std::uint32_t> pos(0, 30), side(2, 70), stroke(1, 12), radius(0, 40), style(0, 4);
  std::uniform_real_distribution<double> turn(-200, 200);
  const RgbaImage base = frame(96, 96, kGrey);
  for (int trial = 0; trial < 400; ++trial) {
    ShapeMark s = box(pos(rng), pos(rng), side(rng), side(rng), stroke(rng), FillStyle::translucent,
                      static_cast<ShapeKind>(trial % 3));
    s.radius = radius(rng);
    s.line = static_cast<LineStyle>(style(rng));
    // Every fourth trial is left unturned, so the straight case is covered as well; the other
    // angles include negative ones and ones beyond a half turn.
    s.rotation = trial % 4 == 0 ? 0 : turn(rng);
    s.marker = trial % 9 == 0;
    const RgbaImage drawn = render(base, {s});
    for (std::uint32_t y = 0; y < 96; ++y)
      for (std::uint32_t x = 0; x < 96; ++x) {
        // Each expected pixel starts from the plain frame colour and is written at most once, so a
        // pixel that draw_shape blends twice, say where a row-filled part meets the per-pixel
        // part, fails the comparison.
        std::uint8_t p[4] = {kGrey.r, kGrey.g, kGrey.b, kGrey.a};
        switch (shape_pixel(s, x, y)) {
          case ShapePixel::outside: break;
          case ShapePixel::outline: write_pixel(p, s.color, Blend::opaque); break;
          case ShapePixel::inside: write_pixel(p, s.color, s.marker ? Blend::marker : Blend::translucent); break;
        }
        ASSERT_EQ(at(drawn, x, y), (Rgba{p[0], p[1], p[2], p[3]})) << "trial " << trial << " pixel " << x << "," << y;
      }
  }
}

// A reference that is not the rasteriser's own rule: pixels worked out by hand from the geometry. A
// pixel is in the outline when its centre lies inside the shape less than the stroke from its edge.
TEST(DrawShape, MatchesHandCheckedPixels) {
  const RgbaImage base = frame(60, 40, kGrey);
  struct Case {
    const char* why;
    std::uint32_t x, y;
    Rgba expected;
  };
  // A circle in the box (10, 10, 40, 20): it fits the shorter side, centre (30, 20), radius 10; stroke 3.
  const RgbaImage circle = render(base, {box(10, 10, 40, 20, 3, FillStyle::none, ShapeKind::circle)});
  // Distances are taken from pixel centres. For (30, 13) the centre is (30.5, 13.5), which is
  // hypot(0.5, 6.5) = 6.52 from (30, 20), so 3.48 inside the edge and past the stroke of 3.
  for (const Case& c : {
           Case{"top, 0.5 inside", 30, 10, kRed}, Case{"top, 2.5 inside", 30, 12, kRed},
           Case{"top, 3.5 inside", 30, 13, kGrey}, Case{"above the top", 30, 9, kGrey},
           Case{"left: 9.51 from the centre", 20, 19, kRed}, Case{"left: 7.52 from the centre", 22, 19, kRed},
           Case{"left: 6.52 from the centre", 23, 19, kGrey}, Case{"left of the circle", 19, 19, kGrey},
           Case{"box corner, outside", 11, 11, kGrey},
       }) {
    EXPECT_EQ(at(circle, c.x, c.y), c.expected) << "circle: " << c.why;
  }
  // Rounded box over (10, 10, 20, 20), radius 5 (corner circles centred 5 in), stroke 2.
  ShapeMark rounded = box(10, 10, 20, 20, 2);
  rounded.radius = 5;
  const RgbaImage box_out = render(base, {rounded});
  // Near a corner the distance is measured to the corner circle, here centred at (15, 15). Pixel
  // (12, 13) has its centre at (12.5, 13.5), 2.92 away, so 5 - 2.92 = 2.08 inside and just past
  // the stroke of 2.
  for (const Case& c : {
           Case{"cut corner: 6.36 from the corner centre", 10, 10, kGrey},
           Case{"corner: 4.30 from its centre, 0.70 inside", 11, 12, kRed},
           Case{"corner: 2.92 from its centre, 2.08 inside", 12, 13, kGrey},
           Case{"left side, 0.5 inside", 10, 15, kRed}, Case{"left side, 1.5 inside", 11, 20, kRed},
           Case{"left side, 2.5 inside", 12, 20, kGrey}, Case{"far corner, cut", 29, 29, kGrey},
           Case{"far corner: 0.70 inside", 28, 27, kRed},
       }) {
    EXPECT_EQ(at(box_out, c.x, c.y), c.expected) << "rounded box: " << c.why;
  }
}

TEST(EllipseDistance, FindsTheNearestPoint) {
  EXPECT_NEAR(ellipse_distance(10, 5, 0, 0), 5, 1e-9);
  // From (4, 0) the nearest x is 100 * 4 / (100 - 25) = 16/3, giving a distance of about 4.43,
  // while the end of the long axis is 6 away. The next check has equal axes, where that divisor
  // would be zero.
  EXPECT_NEAR(ellipse_distance(10, 5, 4, 0), std::sqrt(177.0 / 9), 1e-9);  // at x = 16/3, not (10, 0)
  EXPECT_NEAR(ellipse_distance(10, 10, 3, 4), 5, 1e-9);
}

TEST(DrawHeads, AreDrawnOverTheBodyInTheLineColour) {
  const RgbaImage base = frame(30, 20, kGrey);
  LineMark line;
  line.points = {{2, 10}, {20, 10}};
  line.stroke = 2;
  line.color = kRed;
  line.line = LineStyle::dot;
  // The triangle starts at x = 18 and reaches past the line's end at 20 to its tip at 28. It is
  // filled solid although the line is dotted.
  line.heads = {HeadPolygon{{{28, 10}, {18, 4}, {18, 16}}}, HeadPolygon{{{1, 1}, {5, 5}}},
                HeadDisk{2.5, 2.5, 0}};
  const RgbaImage out = render(base, {line});
  EXPECT_EQ(at(out, 20, 10), kRed);  // inside the triangle
  EXPECT_EQ(at(out, 26, 10), kRed);
  EXPECT_EQ(at(out, 27, 5), kGrey);
  EXPECT_EQ(at(out, 2, 2), kRed);  // the disk of radius 0 at a pixel centre
  EXPECT_EQ(at(out, 3, 3), kGrey);
  // The centres of (3, 3) and (4, 4) lie exactly on the line from (1, 1) to (5, 5), so they would
  // turn red if the two points were drawn as a stroke.
  EXPECT_EQ(at(out, 4, 4), kGrey);  // a two-point polygon draws nothing
}

TEST(RenderMarks, LeavesTheFrameAloneAndCopiesItForAnEmptyList) {
  const RgbaImage base = frame(8, 8, kGrey);
  const RgbaImage copy = base;
  // The result is a new image equal to the input; with marks to draw, the caller's frame must
  // still stay as it was.
  EXPECT_EQ(render(base, {}), base);
  render(base, {pen({{1, 1}, {6, 6}}, 3)});
  EXPECT_EQ(base, copy);
  // A buffer that does not match its size is not drawn on.
  RgbaImage broken = base;
  // One byte short of 8 * 8 * 4 = 256, the image comes back unchanged, short buffer included.
  broken.pixels.pop_back();
  EXPECT_EQ(render(broken, {pen({{1, 1}}, 3)}), broken);
}

TEST(RenderMarks, StaysInsideTheFrameWhateverTheMarksSay) {
  // Marks that no validation would build, down to the limits of their field types: nothing may
  // crash, loop over more than the frame, or write outside it.
  constexpr auto kMaxI = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMinI = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMaxU = std::numeric_limits<std::uint32_t>::max();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const RgbaImage base = frame(16, 12, kGrey);
  LineMark wild;
  // From kMinI to kMaxI is 4294967295, more than a 32-bit signed integer holds, so lengths between
  // such points need a wider type.
  wild.points = {{kMinI, kMinI}, {kMaxI, kMaxI}, {5, 5}};
  wild.stroke = kMaxU;
  wild.color = kRed;
  // Comparisons such as < and > are false when either side is NaN, so a range check that only
  // looks for values that are too small or too large lets NaN through.
  wild.heads = {HeadPolygon{{{kNan, 0}, {1, kInf}, {-kInf, 3}}}, HeadPolyline{{{kNan, kNan}, {1, 1}}, kInf},
                HeadDisk{kInf, kNan, 1e300}};
  StepMark step;
  step.x = kMaxI, step.y = kMinI, step.size = kMaxU, step.guide_length = kMaxI, step.arrow = true;
  step.note_width = kMaxU, step.note_height = kMaxU;
  TextMark text{std::vector<std::uint8_t>(4, 255), kMinI, kMaxI, 1, 1};
  CoverMark brush;
  brush.brush = true, brush.points = {{kMinI, 0}, {kMaxI, 11}}, brush.amount = 1, brush.grain = kMaxU;
  CoverMark rect;
  rect.x = kMaxU, rect.width = kMaxU, rect.mode = CoverMode::blur;
  EraseMark erase;
  erase.points = {{kMinI, kMinI}, {kMaxI, kMaxI}}, erase.brush_radius = 1e300, erase.original = true;
  // The right edge, x plus width, does not fit in 32 bits and would wrap round to a small number
  // if added there.
  ShapeMark shape = box(kMaxU - 1, 0, kMaxU, kMaxU, kMaxU, FillStyle::solid, ShapeKind::ellipse);
  shape.rotation = kNan;
  const RgbaImage out = render(base, {wild, step, text, brush, rect, erase, shape, pen({{kMaxI, 0}}, kMaxU, true)});
  EXPECT_EQ(out.pixels.size(), base.pixels.size());
}

}  // namespace
}  // namespace tovenix::marks
