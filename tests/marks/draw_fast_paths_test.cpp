// Strokes, shapes, dashes, rasters and runs of pixels are drawn through shortcuts (row spans, shared
// zones of mirrored pixels, tables, remainders without fmod, 16-bit blends); each is held here to a
// plain per-pixel version of its rule on random input.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "marks/canvas.h"
#include "marks/dash.h"
#include "marks/rasterizer.h"
#include "marks/rgba_image.h"
#include "marks/run_painter.h"
#include "marks/shape_raster.h"
#include "marks/text_raster.h"

namespace tovenix::marks {
namespace {

RgbaImage random_frame(std::uint32_t w, std::uint32_t h, std::mt19937& rng) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? (rng() % 5 == 0 ? 0 : 255) : rng());
  return image;
}

Rgba random_colour(std::mt19937& rng) {
  return {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), 255};
}

// The dash rule as written: the remainder by fmod, then the entries in turn.
bool reference_on(LineStyle style, double unit, double position) {
  const auto entries = dash_pattern(style);
  if (entries.empty()) return true;
  double period = 0;
  for (double e : entries) period += e * unit;
  double q = std::fmod(position, period);
  if (q < 0) q += period;
  double end = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double start = end;
    end += entries[i] * unit;
    if (i % 2 == 0 && start <= q && q < end) return true;
  }
  return false;
}

TEST(DashPattern, AgreesWithTheRemainderRuleEverywhere) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> spread(-50, 4000);
  for (int style = 1; style <= 4; ++style) {
    for (double unit : {2.0, 3.0, 6.0, 0.1 * 37, 16.0}) {
      const auto line = static_cast<LineStyle>(style);
      const DashPattern dashes(line, unit);
      double period = 0;
      for (double e : dash_pattern(line)) period += e * unit;
      for (int i = 0; i < 20000; ++i) {
        // Anywhere, and on and a hair either side of the ends of entries, many periods along.
        double p = spread(rng);
        if (i % 2 == 0) {
          double end = 0;
          const auto entries = dash_pattern(line);
          for (std::size_t k = 0; k <= rng() % entries.size(); ++k) end += entries[k] * unit;
          p = std::floor(spread(rng) / period) * period + end;
          if (i % 4 == 0) p = std::nextafter(p, (i % 8 == 0) ? 1e9 : -1e9);
        }
        ASSERT_EQ(dashes.on(p), reference_on(line, unit, p)) << "style " << style << " unit " << unit << " at " << p;
      }
    }
  }
}

TEST(RunPainter, WritesWhatWritePixelWrites) {
  // Runs without a transparent pixel take the 16-bit formula: every channel value under every
  // colour value, for every blend.
  for (Blend blend : {Blend::opaque, Blend::translucent, Blend::marker, Blend::highlighter, Blend::multiply}) {
    for (int c = 0; c < 256; ++c) {
      const auto v = static_cast<std::uint8_t>(c);
      const Rgba colour{v, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 7), 255};
      std::vector<std::uint8_t> run(256 * 4), expected;
      for (int d = 0; d < 256; ++d)
        run[d * 4] = run[d * 4 + 1] = static_cast<std::uint8_t>(d), run[d * 4 + 2] = static_cast<std::uint8_t>(255 - d),
                 run[d * 4 + 3] = static_cast<std::uint8_t>(1 + d % 255);
      expected = run;
      RunPainter(colour, blend).paint(run.data(), 256);
      for (int d = 0; d < 256; ++d) write_pixel(&expected[d * 4], colour, blend);
      ASSERT_EQ(run, expected) << "blend " << static_cast<int>(blend) << " colour " << c;
    }
  }
  // Runs with transparent pixels go pixel by pixel.
  std::mt19937 rng(19);
  for (Blend blend : {Blend::opaque, Blend::translucent, Blend::marker, Blend::highlighter, Blend::multiply}) {
    for (int trial = 0; trial < 50; ++trial) {
      const Rgba colour = random_colour(rng);
      const RgbaImage row = random_frame(37, 1, rng);
      RgbaImage painted = row, expected = row;
      RunPainter(colour, blend).paint(painted.pixels.data(), 37);
      for (std::size_t i = 0; i < 37; ++i) write_pixel(&expected.pixels[i * 4], colour, blend);
      ASSERT_EQ(painted, expected) << "blend " << static_cast<int>(blend);
    }
  }
}

TEST(CompositeRaster, MixesEveryChannelAsTheWriteRuleRounds) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 200; ++trial) {
    RgbaImage picture = random_frame(1 + rng() % 40, 1 + rng() % 30, rng);
    const std::uint32_t w = 1 + rng() % 50, h = 1 + rng() % 40;
    RgbaImage raster = random_frame(w, h, rng);
    // Clear and opaque raster pixels only (whole rows then skip the mixing), or any alpha at all.
    if (trial % 2 == 1)
      for (std::size_t i = 3; i < raster.pixels.size(); i += 4) raster.pixels[i] = static_cast<std::uint8_t>(rng());
    const std::int64_t x = static_cast<std::int64_t>(rng() % 60) - 20, y = static_cast<std::int64_t>(rng() % 50) - 20;
    RgbaImage expected = picture;
    for (std::int64_t r = 0; r < h; ++r)
      for (std::int64_t c = 0; c < w; ++c) {
        if (x + c < 0 || y + r < 0 || x + c >= picture.width || y + r >= picture.height) continue;
        const std::uint8_t* s = &raster.pixels[static_cast<std::size_t>((r * w + c) * 4)];
        std::uint8_t* d = &expected.pixels[static_cast<std::size_t>(((y + r) * picture.width + x + c) * 4)];
        if (d[3] == 0) {
          std::copy_n(s, 4, d);
          continue;
        }
        for (int k = 0; k < 3; ++k) d[k] = detail::mix255(d[k], s[k], s[3]);
        d[3] = 255;
      }
    composite_raster(Canvas{picture.width, picture.height, picture.pixels.data()}, raster.pixels, x, y, w, h);
    ASSERT_EQ(picture, expected) << "trial " << trial;
  }
}

// A stroke as the rule states it: every pixel of the frame tested against every segment, the
// covered ones gathered into a set (a dashed pixel counts where any segment counts it), then each
// written once.
RgbaImage reference_stroke(const RgbaImage& base, const PenMark& pen) {
  RgbaImage out = base;
  if (pen.points.empty()) return out;
  const double w = pen.stroke == 0 ? 1.0 : pen.stroke;
  const double h = pen.highlight ? std::max(1.5 * w, 6.0) : 0.5 * w;
  const LineStyle style = pen.highlight ? LineStyle::solid : pen.line;
  const double unit = std::max(w, 2.0);
  std::vector<PointI> pts = pen.points;
  if (pts.size() == 1) pts.push_back(pts[0]);
  std::vector<bool> set(std::size_t{base.width} * base.height);
  double before = 0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const double ax = pts[i].x, ay = pts[i].y, dx = pts[i + 1].x - ax, dy = pts[i + 1].y - ay;
    const double len2 = dx * dx + dy * dy, length = std::sqrt(len2);
    for (std::uint32_t y = 0; y < base.height; ++y)
      for (std::uint32_t x = 0; x < base.width; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        double t = 0, dist;
        if (len2 < 0.01) {
          dist = std::sqrt((px - ax) * (px - ax) + (py - ay) * (py - ay));
        } else {
          t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
          const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
          dist = std::sqrt(ex * ex + ey * ey);
        }
        if (dist <= h && reference_on(style, unit, t * length + before)) set[std::size_t{y} * base.width + x] = true;
      }
    before += length;
  }
  const Blend blend = !pen.highlight ? Blend::opaque : pen.blend == FillStyle::multiply ? Blend::multiply : Blend::highlighter;
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set[i]) write_pixel(&out.pixels[i * 4], pen.color, blend);
  return out;
}

TEST(DrawStroke, PaintsThePixelSetOfThePerPixelRule) {
  // Paths that double back, cross themselves, repeat points and leave the frame, in every style.
  std::mt19937 rng(29);
  for (int trial = 0; trial < 400; ++trial) {
    const RgbaImage base = random_frame(72, 56, rng);
    PenMark pen;
    const int n = static_cast<int>(rng() % 30);
    std::int32_t x = static_cast<std::int32_t>(rng() % 100) - 14, y = static_cast<std::int32_t>(rng() % 80) - 12;
    const int step = 1 + static_cast<int>(rng() % (trial % 3 == 0 ? 4 : 25));
    for (int i = 0; i < n; ++i) {
      pen.points.push_back({x, y});
      x += static_cast<std::int32_t>(rng() % (2 * step + 1)) - step;
      y += static_cast<std::int32_t>(rng() % (2 * step + 1)) - step;
    }
    pen.stroke = rng() % 4 == 0 ? rng() % 30 : rng() % 9;
    pen.color = random_colour(rng);
    pen.highlight = rng() % 3 == 0;
    pen.blend = rng() % 2 ? FillStyle::multiply : FillStyle::translucent;
    pen.line = static_cast<LineStyle>(rng() % 5);
    const RgbaImage drawn = render_marks(base, std::span<const Mark>(std::vector<Mark>{pen}));
    ASSERT_EQ(drawn, reference_stroke(base, pen)) << "trial " << trial << ": " << pen.points.size() << " points, stroke "
                                                  << pen.stroke << ", style " << static_cast<int>(pen.line);
  }
}

TEST(DrawStroke, DensePathsAndWideStrokesPaintThePerPixelSet) {
  // Solid strokes take each point's disk once and search the segments' bands alone; on paths of
  // many short steps nearly every pixel comes from the disks. A half width beyond the disk table
  // takes every segment's whole test.
  struct Case {
    std::uint32_t stroke;
    bool highlight;
    int step;  // pixels between points along x
  };
  const Case cases[] = {{16, true, 3}, {6, false, 2}, {1, false, 1}, {0, true, 1}, {7, false, 5}, {33, true, 4},
                        {200, true, 9}, {180, false, 11}};
  std::mt19937 rng(43);
  for (const Case& c : cases) {
    const RgbaImage base = random_frame(140, 90, rng);
    PenMark pen;
    for (int i = 0; i * c.step < 170; ++i)
      pen.points.push_back({-10 + i * c.step, 45 + static_cast<std::int32_t>(std::lround(20 * std::sin(i * 0.3)))});
    pen.stroke = c.stroke, pen.highlight = c.highlight, pen.color = random_colour(rng);
    pen.blend = c.step % 2 ? FillStyle::multiply : FillStyle::translucent;
    const RgbaImage drawn = render_marks(base, std::span<const Mark>(std::vector<Mark>{pen}));
    ASSERT_EQ(drawn, reference_stroke(base, pen)) << "stroke " << c.stroke << (c.highlight ? " highlighting" : "");
  }
}

TEST(DrawShape, AgreesWithThePerPixelRuleForEveryFillAndCut) {
  // Large and small shapes, unturned ones (whose ellipse pixels share zones across both axes) and
  // turned ones, reaching past the frame's right and bottom edges so that some mirrored pixels fall
  // outside it, with every fill and the highlighter box.
  std::mt19937 rng(31);
  for (int trial = 0; trial < 500; ++trial) {
    const RgbaImage base = random_frame(90 + rng() % 40, 70 + rng() % 40, rng);
    ShapeMark s;
    s.shape = static_cast<ShapeKind>(trial % 3 == 2 ? rng() % 3 : 1);  // mostly ellipses
    s.x = rng() % 100, s.y = rng() % 80;
    s.width = 2 + rng() % 140, s.height = 2 + rng() % 110;
    s.stroke = rng() % 4 == 0 ? rng() % 40 : rng() % 8;
    s.radius = rng() % 30;
    s.color = random_colour(rng);
    s.line = static_cast<LineStyle>(rng() % 2 ? 0 : rng() % 5);
    s.fill = static_cast<FillStyle>(rng() % 4);
    s.marker = rng() % 8 == 0;
    s.rotation = rng() % 2 ? 0.0 : std::uniform_real_distribution<double>(-360, 360)(rng);
    const RgbaImage drawn = render_marks(base, std::span<const Mark>(std::vector<Mark>{s}));
    RgbaImage expected = base;
    for (std::uint32_t y = 0; y < base.height; ++y)
      for (std::uint32_t x = 0; x < base.width; ++x) {
        std::uint8_t* p = &expected.pixels[(std::size_t{y} * base.width + x) * 4];
        switch (shape_pixel(s, x, y)) {
          case ShapePixel::outside: break;
          case ShapePixel::outline: write_pixel(p, s.color, Blend::opaque); break;
          case ShapePixel::inside:
            if (s.marker)
              write_pixel(p, s.color, s.fill == FillStyle::multiply ? Blend::multiply : Blend::marker);
            else if (s.fill == FillStyle::solid)
              write_pixel(p, s.color, Blend::opaque);
            else if (s.fill == FillStyle::translucent)
              write_pixel(p, s.color, Blend::translucent);
            else if (s.fill == FillStyle::multiply)
              write_pixel(p, s.color, Blend::multiply);
            break;
        }
      }
    ASSERT_EQ(drawn, expected) << "trial " << trial << ": kind " << static_cast<int>(s.shape) << " at " << s.x << ","
                               << s.y << " size " << s.width << "x" << s.height << " turn " << s.rotation;
  }
}

TEST(RenderMarksInto, GivesRenderMarksPictureInTheKeptBuffer) {
  std::mt19937 rng(37);
  const RgbaImage frame = random_frame(64, 48, rng);
  PenMark pen;
  pen.points = {{3, 4}, {50, 40}, {60, 5}};
  pen.stroke = 5;
  pen.color = random_colour(rng);
  const std::vector<Mark> marks{pen};
  RgbaImage kept = random_frame(64, 48, rng);
  const std::uint8_t* buffer = kept.pixels.data();
  render_marks_into(frame, std::span<const Mark>(marks), kept);
  EXPECT_EQ(kept, render_marks(frame, std::span<const Mark>(marks)));
  EXPECT_EQ(kept.pixels.data(), buffer);
}

}  // namespace
}  // namespace tovenix::marks
