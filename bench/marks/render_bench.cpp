// render_marks of a mixed set of marks on a 4K frame, beside one memcpy of that frame: the floor
// of any render, which must at least copy the frame it draws on.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "bench_frames.h"
#include "marks/line_path.h"
#include "marks/rasterizer.h"

namespace tovenix::marks::bench {
namespace {

constexpr std::uint32_t kWidth = 3840, kHeight = 2160;

// Points run right from (x0, y0), step pixels apart, and swing up to amplitude above and below y0.
// At 0.15 radians a point, one full wave takes about 42 points, so 300 points hold about seven.
std::vector<PointI> wave(std::int32_t x0, std::int32_t y0, int count, double step, double amplitude) {
  std::vector<PointI> out;
  for (int i = 0; i < count; ++i)
    out.push_back({x0 + static_cast<std::int32_t>(i * step),
                   y0 + static_cast<std::int32_t>(std::lround(amplitude * std::sin(i * 0.15)))});
  return out;
}

// A checkerboard of 6 x 10 pixel cells in one dark colour, where only alpha changes. Pixel (6, 0)
// gives 1 + 0, odd, so it is opaque; (6, 10) gives 1 + 1, even, so it is transparent.
std::vector<std::uint8_t> raster(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    const std::size_t x = i / 4 % w, y = i / 4 / w;
    px[i] = 20, px[i + 1] = 20, px[i + 2] = 20;
    px[i + 3] = (x / 6 + y / 10) % 2 ? 255 : 0;
  }
  return px;
}

// What a busy annotated 4K screenshot carries: boxes and ellipses (some turned and dashed), pen and
// highlighter strokes of a few hundred points, arrows, numbered steps, text rasters, covers and
// erasures, laid out over the whole frame.
std::vector<Mark> mixed_marks(int count) {
  std::vector<Mark> marks;
  for (int i = 0; i < count; ++i) {
    // The multipliers scatter the marks the same way in every run, and the margins keep them on
    // the frame: x is at most 3199, so the longest pen stroke, 299 steps of 2 pixels, ends by 3797
    // of 3840. For i = 9, 3357 % 3140 = 217 gives x = 277.
    const auto x = static_cast<std::int32_t>(60 + (i * 373) % (kWidth - 700));
    const auto y = static_cast<std::int32_t>(60 + (i * 211) % (kHeight - 500));
    // The cast wraps red modulo 256: i = 7 gives 280, stored as 24.
    const Rgba color{static_cast<std::uint8_t>(40 * i), 90, 200, 255};
    // Seven kinds in turn, so 100 marks hold 15 of each of the first two and 14 of each other. 7
    // shares no factor with the 2, 3, 4 and 5 used below, so the options vary within a kind: i = 0
    // is a turned, translucent ellipse with a solid line, i = 7 an upright, dashed, unfilled
    // rectangle with radius 16.
    switch (i % 7) {
      case 0: {
        ShapeMark s;
        s.x = static_cast<std::uint32_t>(x), s.y = static_cast<std::uint32_t>(y), s.width = 360, s.height = 220;
        s.stroke = 6, s.radius = i % 2 ? 16 : 0, s.color = color;
        s.shape = i % 3 == 0 ? ShapeKind::ellipse : ShapeKind::rect;
        s.line = i % 2 ? LineStyle::dash : LineStyle::solid;
        s.fill = i % 4 == 0 ? FillStyle::translucent : FillStyle::none;
        s.rotation = i % 5 == 0 ? 30 : 0;
        marks.push_back(s);
        break;
      }
      case 1:
        marks.push_back(PenMark{wave(x, y + 100, 300, 2, 40), 6, color, false, FillStyle::translucent,
                                i % 3 ? LineStyle::solid : LineStyle::dot});
        break;
      case 2:
        marks.push_back(PenMark{wave(x, y + 60, 200, 3, 8), 16, {255, 225, 77, 255}, true,
                                i % 2 ? FillStyle::multiply : FillStyle::translucent, LineStyle::solid});
        break;
      case 3: {
        LinePath path = build_line_path({{double(x), double(y)}, {x + 420.0, y + 260.0}}, LineMode::line, 6, 2,
                                        HeadKind::none, HeadKind::triangle);
        LineMark line;
        // The path's coordinates are cut to whole pixels here, while its heads are passed on as
        // built.
        for (const auto& p : path.points) line.points.push_back({std::int32_t(p.x), std::int32_t(p.y)});
        line.stroke = 6, line.color = color, line.heads = path.heads;
        marks.push_back(line);
        break;
      }
      case 4: {
        StepMark s;
        s.x = x, s.y = y, s.n = static_cast<std::uint32_t>(i + 1), s.size = 56, s.color = color, s.arrow = true;
        s.guide_length = i % 2 ? 120 : 0;
        marks.push_back(s);
        break;
      }
      case 5:
        marks.push_back(TextMark{raster(480, 64), x, y, 480, 64});
        break;
      case 6: {
        // Every second mark of this kind is a cover, and those alternate: i = 6 erases, 13 blurs,
        // 20 erases, 27 is a mosaic.
        if (i % 2) {
          CoverMark c;
          c.x = static_cast<std::uint32_t>(x), c.y = static_cast<std::uint32_t>(y), c.width = 300, c.height = 180;
          c.amount = 12, c.mode = i % 4 == 1 ? CoverMode::blur : CoverMode::mosaic;
          marks.push_back(c);
        } else {
          EraseMark e;
          // The rectangle is given by its two corners, not by a width and height as the cover is.
          e.rect = EraseRect{x, y, x + 240, y + 160};
          marks.push_back(e);
        }
        break;
      }
    }
  }
  return marks;
}

void BM_RenderMarks100MixedOn4K(benchmark::State& state) {
  const RgbaImage frame = screenshot_frame(kWidth, kHeight);
  const std::vector<Mark> marks = mixed_marks(100);
  for (auto _ : state) {
    // Each iteration gets a new picture, so allocating and releasing it is part of the measured
    // time.
    RgbaImage out = render_marks(frame, std::span<const Mark>(marks));
    benchmark::DoNotOptimize(out.pixels.data());
  }
  // Counts the frame once per iteration, 3840 * 2160 * 4 = 33,177,600 bytes, as the other
  // benchmarks here do, so their byte rates compare directly. The 64-bit type is needed: 65
  // iterations already pass the 32-bit signed limit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t{kWidth} * kHeight * 4);
}
BENCHMARK(BM_RenderMarks100MixedOn4K)->Unit(benchmark::kMillisecond);

// render_marks_into a picture kept from one render to the next: no new picture to allocate and
// fault in.
void BM_RenderMarksInto100MixedOn4KKeptPicture(benchmark::State& state) {
  const RgbaImage frame = screenshot_frame(kWidth, kHeight);
  const std::vector<Mark> marks = mixed_marks(100);
  // Starting from a copy gives the picture its full size before the timing begins.
  RgbaImage out = frame;
  for (auto _ : state) {
    render_marks_into(frame, std::span<const Mark>(marks), out);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t{kWidth} * kHeight * 4);
}
BENCHMARK(BM_RenderMarksInto100MixedOn4KKeptPicture)->Unit(benchmark::kMillisecond);

// The same marks drawn into a buffer the caller reuses, as a render into a kept picture would.
void BM_DrawMarks100MixedOn4KReusedBuffer(benchmark::State& state) {
  const RgbaImage frame = screenshot_frame(kWidth, kHeight);
  const std::vector<Mark> marks = mixed_marks(100);
  std::vector<std::uint8_t> out(frame.pixels.size());
  for (auto _ : state) {
    // Puts the clean frame back before each drawing; without it the marks would pile up on those
    // of the last iteration. The copy is timed too, as a render has to make it.
    std::memcpy(out.data(), frame.pixels.data(), out.size());
    draw_marks(out, kWidth, kHeight, marks);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t{kWidth} * kHeight * 4);
}
BENCHMARK(BM_DrawMarks100MixedOn4KReusedBuffer)->Unit(benchmark::kMillisecond);

void BM_Reference_Memcpy4KFrame(benchmark::State& state) {
  const RgbaImage frame = screenshot_frame(kWidth, kHeight);
  // Allocated and zeroed before the loop, so the copy alone is timed and not the first touch of
  // the memory.
  std::vector<std::uint8_t> out(frame.pixels.size());
  for (auto _ : state) {
    std::memcpy(out.data(), frame.pixels.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t{kWidth} * kHeight * 4);
}
BENCHMARK(BM_Reference_Memcpy4KFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovenix::marks::bench

// Supplies the program's main, which runs the registered benchmarks of every file linked in; a
// second one in the same program would not link.
BENCHMARK_MAIN();
