// Blur and mosaic covers of a 1000 x 1000 area, beside one plain read-and-write pass over the same
// pixels.

#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "marks/canvas.h"
#include "marks/covers.h"

namespace tovenix::marks::bench {
namespace {

// With its corner at (400, 40) the square ends at x 1400 and y 1040, inside the 1920 x 1080 frame,
// so nothing is clipped and the pixel counts reported below hold.
constexpr std::uint32_t kSide = 1000;

CoverMark area_cover(CoverMode mode, std::uint32_t amount) {
  CoverMark c;
  c.x = 400, c.y = 40, c.width = kSide, c.height = kSide, c.mode = mode, c.amount = amount;
  return c;
}

// The canvas points into work's pixels, so that vector must stay in place for the whole loop. The
// pixels are not restored between iterations: from the second one on, the cover is drawn over its
// own result.
void run_cover(benchmark::State& state, CoverMode mode) {
  const RgbaImage frame = screenshot_frame(1920, 1080);
  RgbaImage work = frame;
  const Canvas canvas{work.width, work.height, work.pixels.data()};
  const CoverMark cover = area_cover(mode, static_cast<std::uint32_t>(state.range(0)));
  Scratch scratch;
  for (auto _ : state) {
    draw_cover(canvas, cover, scratch);
    benchmark::ClobberMemory();
  }
  // Items are pixels, so the rates of the covers and of the plain pass compare directly.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide);
}

void BM_BlurCover1000(benchmark::State& state) { run_cover(state, CoverMode::blur); }
BENCHMARK(BM_BlurCover1000)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

void BM_MosaicCover1000(benchmark::State& state) { run_cover(state, CoverMode::mosaic); }
BENCHMARK(BM_MosaicCover1000)->Arg(12)->Unit(benchmark::kMillisecond);

// Reads and writes every pixel of the area once.
void BM_Reference_PlainPass1000(benchmark::State& state) {
  RgbaImage work = screenshot_frame(1920, 1080);
  for (auto _ : state) {
    for (std::uint32_t y = 40; y < 40 + kSide; ++y) {
      // Same corner as area_cover: the first row starts at byte (40 * 1920 + 400) * 4 = 308800.
      std::uint8_t* p = &work.pixels[(std::size_t{y} * work.width + 400) * 4];
      for (std::size_t i = 0; i < std::size_t{kSide} * 4; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_Reference_PlainPass1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovenix::marks::bench
