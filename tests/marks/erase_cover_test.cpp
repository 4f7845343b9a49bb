#include <gtest/gtest.h>

#include <cmath>

#include "marks/covers.h"
#include "marks/rasterizer.h"
#include "marks/rgba_image.h"

namespace tovenix::marks {
namespace {

constexpr Rgba kGrey{200, 200, 200, 255};
constexpr Rgba kRed{255, 0, 0, 255};

RgbaImage frame(std::uint32_t w, std::uint32_t h, Rgba fill) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    image.pixels[i] = fill.r, image.pixels[i + 1] = fill.g, image.pixels[i + 2] = fill.b, image.pixels[i + 3] = fill.a;
  return image;
}

Rgba at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void put(RgbaImage& image, std::uint32_t x, std::uint32_t y, Rgba c) {
  std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

RgbaImage render(const RgbaImage& base, std::vector<Mark> marks) { return render_marks(base, std::span<const Mark>(marks)); }

EraseMark erase_rect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, bool original) {
  EraseMark e;
  e.rect = EraseRect{x0, y0, x1, y1};
  e.original = original;
  return e;
}

PenMark red_pen(std::vector<PointI> points, std::uint32_t stroke) {
  return PenMark{std::move(points), stroke, kRed, false, FillStyle::translucent, LineStyle::solid};
}

TEST(Erase, BringsBackTheFrameUnderEarlierMarksOnly) {
  RgbaImage base = frame(30, 30, kGrey);
  put(base, 12, 12, {1, 2, 3, 255});
  EXPECT_EQ(render(base, {erase_rect(5, 5, 20, 20, false)}), base);

  const RgbaImage out = render(base, {red_pen({{0, 15}, {29, 15}}, 4), erase_rect(5, 5, 20, 20, false),
                                      red_pen({{15, 0}, {15, 29}}, 2)});
  EXPECT_EQ(at(out, 3, 15), kRed);     // the first pen outside the erase
  EXPECT_EQ(at(out, 10, 15), kGrey);   // erased
  EXPECT_EQ(at(out, 15, 10), kRed);    // drawn after the erase
  EXPECT_EQ(at(out, 12, 12), (Rgba{1, 2, 3, 255}));
}

TEST(Erase, ABrushErasesTheCentresWithinItsRadius) {
  const RgbaImage base = frame(30, 30, kGrey);
  EraseMark brush;
  brush.points = {{15, 15}};
  brush.brush_radius = 5;
  const RgbaImage out = render(base, {red_pen({{0, 15}, {29, 15}}, 20), brush});
  for (std::uint32_t y = 6; y < 24; ++y)
    for (std::uint32_t x = 0; x < 30; ++x) {
      const bool inside = std::hypot(x + 0.5 - 15, y + 0.5 - 15) <= 5;
      ASSERT_EQ(at(out, x, y), inside ? kGrey : kRed) << x << "," << y;
    }
}

TEST(Inpaint, FillsFromAUniformSurroundExactly) {
  RgbaImage base = frame(80, 80, {30, 90, 150, 255});
  for (std::uint32_t y = 30; y < 40; ++y)
    for (std::uint32_t x = 30; x < 45; ++x) put(base, x, y, {250, 0, 0, 255});  // content to remove
  const RgbaImage out = render(base, {erase_rect(28, 28, 47, 42, true)});
  for (std::uint32_t y = 0; y < 80; ++y)
    for (std::uint32_t x = 0; x < 80; ++x) ASSERT_EQ(at(out, x, y), (Rgba{30, 90, 150, 255})) << x << "," << y;
}

TEST(Inpaint, FillsWithWhiteWhenNothingIsKnown) {
  const RgbaImage base = frame(20, 10, {10, 20, 30, 0});
  const RgbaImage out = render(base, {erase_rect(-5, -5, 50, 50, true)});
  EXPECT_EQ(out, frame(20, 10, {255, 255, 255, 255}));
}

TEST(Inpaint, ALaterEraseStartsFromTheFilledPixels) {
  // A red block in grey. The first erase removes it; the second overlaps the first and would see
  // red among its known pixels if it started from the frame as received.
  RgbaImage base = frame(120, 120, kGrey);
  for (std::uint32_t y = 40; y < 60; ++y)
    for (std::uint32_t x = 40; x < 60; ++x) put(base, x, y, kRed);
  const EraseMark first = erase_rect(38, 38, 62, 62, true), second = erase_rect(55, 20, 80, 45, true);
  EXPECT_NE(at(render(base, {second}), 56, 30), kGrey);
  // Alone the two keep snapshots of their own areas; with a third, wide erase the areas add up to
  // more than the frame and one copy of the frame serves all three.
  EXPECT_EQ(render(base, {first, second}), frame(120, 120, kGrey));
  EXPECT_EQ(render(base, {first, second, erase_rect(0, 80, 120, 120, false)}), frame(120, 120, kGrey));
}

TEST(Inpaint, BlendsAGradientAcrossTheHole) {
  RgbaImage base = frame(100, 20, kGrey);
  for (std::uint32_t y = 0; y < 20; ++y)
    for (std::uint32_t x = 0; x < 100; ++x) put(base, x, y, {static_cast<std::uint8_t>(x * 2), 0, 0, 255});
  const RgbaImage out = render(base, {erase_rect(40, 0, 60, 20, true)});
  // Inside the hole the red channel rises from left to right between its edges' values.
  EXPECT_LT(at(out, 42, 10).r, at(out, 50, 10).r);
  EXPECT_LT(at(out, 50, 10).r, at(out, 57, 10).r);
  EXPECT_GE(at(out, 41, 10).r, 70);
  EXPECT_LE(at(out, 58, 10).r, 124);
}

CoverMark rect_cover(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, CoverMode mode,
                     std::uint32_t amount) {
  CoverMark c;
  c.x = x, c.y = y, c.width = w, c.height = h, c.mode = mode, c.amount = amount, c.color = kRed;
  return c;
}

TEST(Cover, MosaicBlocksStartAtTheCornerAndShrinkAtTheEdges) {
  RgbaImage base = frame(10, 10, kGrey);
  put(base, 8, 8, {0, 0, 0, 255});
  put(base, 9, 9, {0, 0, 0, 255});
  put(base, 8, 9, {255, 255, 255, 255});
  put(base, 9, 8, {255, 255, 255, 255});
  put(base, 0, 0, {0, 0, 0, 255});
  const RgbaImage out = render(base, {rect_cover(0, 0, 10, 10, CoverMode::mosaic, 4)});
  EXPECT_EQ(at(out, 9, 9), (Rgba{127, 127, 127, 255}));  // the 2 x 2 corner block
  EXPECT_EQ(at(out, 3, 3), (Rgba{187, 187, 187, 255}));  // (15 * 200 + 0) / 16
  EXPECT_EQ(at(out, 4, 3), kGrey);
  EXPECT_EQ(at(out, 7, 8), kGrey);  // the 4 x 2 block beside the corner
}

TEST(Cover, BlurRadiusIsAtMost48AndLeavesFlatAreasAlone) {
  const RgbaImage flat = frame(120, 40, kGrey);
  EXPECT_EQ(render(flat, {rect_cover(0, 0, 120, 40, CoverMode::blur, 100)}), flat);

  RgbaImage spot = frame(120, 1, {0, 0, 0, 255});
  put(spot, 60, 0, {255, 255, 255, 255});
  const RgbaImage out = render(spot, {rect_cover(0, 0, 120, 1, CoverMode::blur, 100)});
  EXPECT_EQ(at(out, 60 + 48, 0).r, 255 / 97);
  EXPECT_EQ(at(out, 60 + 49, 0).r, 0);
}

TEST(BoxBlurPass, AHugeRadiusCostsNoMoreThanTheRow) {
  const std::vector<std::uint8_t> row = {0, 0, 0, 0, 30, 30, 30, 30};
  std::vector<std::uint8_t> out(row.size());
  box_blur_pass(row, out, 2, 1, 4'000'000'000u, true);
  // (r * 0 + 0 + 30 + (r - 1) * 30) / (2r + 1) rounds down to 14; the second pixel sees r + 1 of 30.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{14, 14, 14, 14, 15, 15, 15, 15}));
}

TEST(BoxBlurPass, AveragesWithEdgePixelsRepeatedAndRoundsDown) {
  const std::vector<std::uint8_t> row = {0, 0, 0, 0, 0, 0, 0, 0, 30, 60, 90, 255};
  std::vector<std::uint8_t> out(row.size());
  box_blur_pass(row, out, 3, 1, 1, true);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0, 0, 10, 20, 30, 85, 20, 40, 60, 170}));
  box_blur_pass(row, out, 1, 3, 1, false);  // the same bytes as a column
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0, 0, 10, 20, 30, 85, 20, 40, 60, 170}));
}

TEST(Cover, SolidStopsAtTheFrameEdge) {
  const RgbaImage base = frame(10, 10, kGrey);
  const RgbaImage out = render(base, {rect_cover(6, 2, 4000000000u, 3, CoverMode::solid, 2)});
  EXPECT_EQ(at(out, 9, 2), kRed);
  EXPECT_EQ(at(out, 5, 2), kGrey);
  EXPECT_EQ(at(out, 9, 5), kGrey);
}

TEST(Cover, ABrushIsAlwaysAMosaicOfTheCellsItTouches) {
  RgbaImage base = frame(12, 12, kGrey);
  for (std::uint32_t x = 0; x < 12; ++x) put(base, x, 5, {0, 0, 0, 255});
  CoverMark brush;
  brush.brush = true, brush.points = {{6, 5}}, brush.amount = 2, brush.grain = 1, brush.mode = CoverMode::blur;
  const RgbaImage out = render(base, {brush});
  // One 2 x 2 stamp at (5, 4): cells of 2 pixels on the frame's grid are (4..5, 4..5) and
  // (6..7, 4..5); each takes the mean of its covered pixels only.
  EXPECT_EQ(at(out, 5, 4), (Rgba{100, 100, 100, 255}));
  EXPECT_EQ(at(out, 5, 5), (Rgba{100, 100, 100, 255}));
  EXPECT_EQ(at(out, 4, 4), kGrey);  // in the cell, not under the brush
  EXPECT_EQ(at(out, 6, 4), (Rgba{100, 100, 100, 255}));
  EXPECT_EQ(at(out, 7, 5), (Rgba{0, 0, 0, 255}));
}

TEST(Cover, ReadsThePictureAsEarlierMarksLeftIt) {
  const RgbaImage base = frame(8, 8, {0, 0, 0, 255});
  ShapeMark square;
  square.x = 0, square.y = 0, square.width = 4, square.height = 4, square.fill = FillStyle::solid, square.color = kRed;
  const RgbaImage out = render(base, {square, rect_cover(0, 0, 8, 8, CoverMode::mosaic, 8)});
  EXPECT_EQ(at(out, 7, 7), (Rgba{63, 0, 0, 255}));  // 16 red pixels among 64
}

}  // namespace
}  // namespace tovenix::marks
