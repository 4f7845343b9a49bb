#include "marks/step_badges.h"

#include <gtest/gtest.h>

#include "marks/glyph_font.h"
#include "marks/rasterizer.h"
#include "marks/rgba_image.h"
#include "marks/text_raster.h"
#include "marks/utf8_chars.h"

namespace tovenix::marks {
namespace {

constexpr Rgba kGrey{200, 200, 200, 255};
constexpr Rgba kDarkLabel{28, 28, 30, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

RgbaImage frame(std::uint32_t w, std::uint32_t h, Rgba fill) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    image.pixels[i] = fill.r, image.pixels[i + 1] = fill.g, image.pixels[i + 2] = fill.b, image.pixels[i + 3] = fill.a;
  return image;
}

Rgba at(const RgbaImage& image, std::int64_t x, std::int64_t y) {
  const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

StepMark badge(std::int32_t x, std::int32_t y, std::uint32_t n, std::uint32_t size, Rgba color,
               StepFace face = StepFace::fill) {
  StepMark s;
  s.x = x, s.y = y, s.n = n, s.size = size, s.color = color, s.face = face;
  return s;
}

RgbaImage draw(const RgbaImage& base, const StepMark& step) {
  const std::vector<Mark> marks{step};
  return render_marks(base, std::span<const Mark>(marks));
}

TEST(StepLabels, FollowTheirSeries) {
  EXPECT_EQ(step_label(4, StepSeries::roman), "IV");
  EXPECT_EQ(step_label(49, StepSeries::roman), "XLIX");
  EXPECT_EQ(step_label(999, StepSeries::roman), "CMXCIX");
  EXPECT_EQ(step_label(28, StepSeries::lower), "ab");
  EXPECT_EQ(step_label(28, StepSeries::upper), "AB");
  EXPECT_EQ(step_label(120, StepSeries::decimal), "120");
  for (const auto& [n, text] : std::vector<std::pair<std::uint32_t, std::string>>{
           {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {703, "AAA"}})
    EXPECT_EQ(letter_label(n, true), text) << n;
}

TEST(StepLabels, SmallLettersShareTheCapitalGlyphs) {
  EXPECT_EQ(glyph_for(U'a'), glyph_for(U'A'));
  EXPECT_EQ(glyph_for(U'7'), (Glyph{31, 1, 2, 4, 8, 8, 8}));
  EXPECT_FALSE(glyph_for(U'-'));
  // The same badge with "ab" and "AB" paints the same pixels.
  const RgbaImage base = frame(60, 60, kGrey);
  StepMark lower = badge(30, 30, 28, 40, {230, 30, 60, 255});
  lower.series = StepSeries::lower;
  StepMark upper = lower;
  upper.series = StepSeries::upper;
  EXPECT_EQ(draw(base, lower), draw(base, upper));
}

TEST(StepBadge, LabelContrastsWithTheFace) {
  const RgbaImage base = frame(60, 60, kGrey);
  // A "1" on a size-40 badge: q = 3.54, its stem (column 2) covers the centre.
  const RgbaImage yellow = draw(base, badge(30, 30, 1, 40, {255, 204, 0, 255}));
  EXPECT_EQ(at(yellow, 30, 30), kDarkLabel);
  EXPECT_EQ(at(yellow, 30, 14), (Rgba{255, 204, 0, 255}));  // the disc above the label
  const RgbaImage red = draw(base, badge(30, 30, 1, 40, {230, 30, 60, 255}));
  EXPECT_EQ(at(red, 30, 30), kWhite);
  // A hollow or plain badge writes its label in its own colour.
  EXPECT_EQ(at(draw(base, badge(30, 30, 1, 40, {255, 204, 0, 255}, StepFace::plain)), 30, 30),
            (Rgba{255, 204, 0, 255}));
}

TEST(StepBadge, SizeOneIsASinglePixelFaceUnderItsLabel) {
  const RgbaImage base = frame(20, 20, kGrey);
  const RgbaImage out = draw(base, badge(10, 10, 1, 1, {230, 30, 60, 255}, StepFace::square));
  EXPECT_EQ(at(out, 10, 10), kWhite);  // the glyph "1" with cells of one pixel covers the face
  EXPECT_EQ(at(out, 7, 12), kGrey);    // outside the glyph's stem and foot
}

TEST(StepBadge, ARingBadgeHasAContrastRingAtItsEdge) {
  const RgbaImage out = draw(frame(80, 80, kGrey), badge(40, 40, 1, 50, {255, 204, 0, 255}, StepFace::ring));
  // r = 25, ring width 6: squared distances from 19^2 to 25^2.
  EXPECT_EQ(at(out, 64, 40), kDarkLabel);
  EXPECT_EQ(at(out, 59, 40), kDarkLabel);
  EXPECT_EQ(at(out, 58, 40), (Rgba{255, 204, 0, 255}));
  EXPECT_EQ(at(out, 66, 40), kGrey);
}

TEST(StepBadge, ArrowAndGuideFollowTheBadgeSize) {
  StepMark step = badge(20, 20, 1, 10, {230, 30, 60, 255});
  step.arrow = true;
  step.guide_length = 40;
  const RgbaImage out = draw(frame(80, 40, kGrey), step);
  const Rgba c = step.color;
  // Size 10: gap 2, length 12, head 5, shaft 7, half thickness 1, head half height 3; r = 5.
  EXPECT_EQ(at(out, 27, 21), c);     // shaft start, x0 = 20 + 5 + 2
  EXPECT_EQ(at(out, 27, 22), kGrey);
  EXPECT_EQ(at(out, 34, 17), c);     // head base, 2 * 3 + 1 rows high
  EXPECT_EQ(at(out, 34, 16), kGrey);
  EXPECT_EQ(at(out, 39, 20), c);     // the tip
  EXPECT_EQ(at(out, 40, 20), kGrey);
  EXPECT_EQ(at(out, 39, 19), kGrey);
  // Guide: 2 rows (24 and 25) from cx + r to 40 pixels further, both ends included.
  EXPECT_EQ(at(out, 25, 25), c);
  EXPECT_EQ(at(out, 65, 24), c);
  EXPECT_EQ(at(out, 66, 25), kGrey);
  EXPECT_EQ(at(out, 60, 23), kGrey);

  step.guide_length = 0;
  step.arrow = false;
  EXPECT_EQ(at(draw(frame(80, 40, kGrey), step), 40, 25), kGrey);
}

// From a size of 23 on, the guide's middle row lies inside the disc, and the bar starts where that row
// leaves it. Size 24: r = 12, t = round(2.64) = 3, rows 30 to 32, d = 12 - 3 + 1 + 1 = 11, so the
// bar starts at 20 + round(sqrt(144 - 121)) = 25. The bottom row (32) meets the disc only at x = 20.
TEST(StepBadge, ALargeBadgesGuideStartsWhereItsMiddleRowLeavesTheDisc) {
  StepMark step = badge(20, 20, 1, 24, {230, 30, 60, 255});
  step.guide_length = 30;
  const RgbaImage out = draw(frame(80, 40, kGrey), step);
  EXPECT_EQ(at(out, 24, 32), kGrey);
  EXPECT_EQ(at(out, 25, 32), step.color);
  EXPECT_EQ(at(out, 55, 30), step.color);
  EXPECT_EQ(at(out, 56, 32), kGrey);
  EXPECT_EQ(at(out, 40, 29), kGrey);
  // Size 23: r = 11, t = 3, d = 10: round(sqrt(21)) = 5, rows 29 to 31.
  step.size = 23;
  const RgbaImage odd = draw(frame(80, 40, kGrey), step);
  EXPECT_EQ(at(odd, 24, 31), kGrey);
  EXPECT_EQ(at(odd, 25, 31), step.color);
  EXPECT_EQ(at(odd, 55, 31), step.color);
  EXPECT_EQ(at(odd, 56, 31), kGrey);
}

TEST(StepBadge, APlainBadgeStartsItsArrowAfterTheLabel) {
  StepMark step = badge(20, 20, 7, 28, {230, 30, 60, 255}, StepFace::plain);
  step.arrow = true;
  const RgbaImage out = draw(frame(80, 40, kGrey), step);
  // Plain: q = 3.2, half width ceil(8) = 8, gap round(6.16) = 6: the shaft starts at 34.
  EXPECT_EQ(at(out, 34, 20), step.color);
  EXPECT_EQ(at(out, 33, 20), kGrey);
}

TEST(StepBadge, ZeroDrawsNothingAndABadNoteIsSkipped) {
  const RgbaImage base = frame(40, 40, kGrey);
  EXPECT_EQ(draw(base, badge(20, 20, 0, 20, {230, 30, 60, 255})), base);
  StepMark step = badge(20, 20, 1, 4, {230, 30, 60, 255});
  step.note_x = 5, step.note_y = 5, step.note_width = 2, step.note_height = 2;
  step.note_pixels = std::vector<std::uint8_t>(15, 255);
  EXPECT_EQ(at(draw(base, step), 26, 26), kGrey);
  step.note_pixels = std::vector<std::uint8_t>(16, 255);
  EXPECT_EQ(at(draw(base, step), 26, 26), kWhite);
}

TEST(CompositeRaster, MixesByAlphaAndKeepsItOverClearPixels) {
  RgbaImage picture = frame(4, 1, kGrey);
  picture.pixels[3 * 4 + 3] = 0;  // the last pixel is transparent
  const Canvas canvas{4, 1, picture.pixels.data()};
  const std::vector<std::uint8_t> raster = {0, 0, 0, 128, 10, 20, 30, 40, 50, 60, 70, 80};
  composite_raster(canvas, raster, 1, 0, 3, 1);
  EXPECT_EQ(at(picture, 0, 0), kGrey);
  EXPECT_EQ(at(picture, 1, 0), (Rgba{100, 100, 100, 255}));
  EXPECT_EQ(at(picture, 2, 0), (Rgba{170, 172, 173, 255}));
  EXPECT_EQ(at(picture, 3, 0), (Rgba{50, 60, 70, 80}));

  const RgbaImage before = picture;
  composite_raster(canvas, raster, -2, 0, 3, 1);  // only the raster's last pixel lands
  EXPECT_EQ(at(picture, 0, 0), (Rgba{153, 156, 159, 255}));
  EXPECT_EQ(at(picture, 1, 0), at(before, 1, 0));
  composite_raster(canvas, raster, 0, 0, 2, 1);  // byte count does not match
  composite_raster(canvas, {}, 0, 0, 0, 0);
  EXPECT_EQ(picture.pixels[0], 153);
}

TEST(CollectChars, DecodesUtf8) {
  EXPECT_EQ(collect_chars("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), (std::vector<char32_t>{U'a', U'\u4E2D', U'\U0001F600'}));
  EXPECT_TRUE(collect_chars("").empty());
  EXPECT_EQ(collect_chars("\xFF" "b\xE4\xB8"), (std::vector<char32_t>{U'\uFFFD', U'b', U'\uFFFD', U'\uFFFD'}));
}

}  // namespace
}  // namespace tovenix::marks
