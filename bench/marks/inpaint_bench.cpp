// Filling a 300 x 300 erased area of a 1080p frame in from its surroundings. The reference, OpenCV's
// Telea inpainting with radius 3, is a different algorithm on the same mask: a speed yardstick.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_frames.h"
#include "inpaint_reference.h"
#include "marks/canvas.h"
#include "marks/inpaint.h"
#include "marks/rasterizer.h"

namespace tovenix::marks::bench {
namespace {

constexpr std::int64_t kX = 800, kY = 390, kSide = 300;

// The region an erase of the area inpaints: the area widened by a quarter of its side.
InpaintRegion erased_region() {
  const std::int64_t margin = kSide / 4;
  InpaintRegion region{kX - margin, kY - margin, kSide + 2 * margin, kSide + 2 * margin, {}};
  region.mask.assign(static_cast<std::size_t>(region.width * region.height), 0);
  for (std::int64_t y = margin; y < margin + kSide; ++y)
    for (std::int64_t x = margin; x < margin + kSide; ++x) region.mask[static_cast<std::size_t>(y * region.width + x)] = 1;
  return region;
}

void BM_Inpaint300In1080p(benchmark::State& state) {
  const RgbaImage frame = screenshot_frame(1920, 1080);
  const InpaintRegion region = erased_region();
  RgbaImage work = frame;
  for (auto _ : state) {
    state.PauseTiming();
    work.pixels = frame.pixels;
    state.ResumeTiming();
    inpaint(Canvas{work.width, work.height, work.pixels.data()}, region);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Inpaint300In1080p)->Unit(benchmark::kMillisecond);

// The whole mark: copies of the frame, mask, inpainting and the copy back.
void BM_EraseToOriginal300In1080p(benchmark::State& state) {
  const RgbaImage frame = screenshot_frame(1920, 1080);
  EraseMark erase;
  erase.rect = EraseRect{static_cast<std::int32_t>(kX), static_cast<std::int32_t>(kY),
                         static_cast<std::int32_t>(kX + kSide), static_cast<std::int32_t>(kY + kSide)};
  erase.original = true;
  const std::vector<Mark> marks{erase};
  for (auto _ : state) {
    RgbaImage out = render_marks(frame, std::span<const Mark>(marks));
    benchmark::DoNotOptimize(out.pixels.data());
  }
}
BENCHMARK(BM_EraseToOriginal300In1080p)->Unit(benchmark::kMillisecond);

void BM_Reference_OpenCvTelea300In1080p(benchmark::State& state) {
  const RgbaImage frame = screenshot_frame(1920, 1080);
  run_opencv_telea_reference(state, frame, kX, kY, kSide);
}
// Registered only with OpenCV: without it the run says the reference is missing, rather than running a
// benchmark that errors (which fails the benchmark's entry).
[[maybe_unused]] const bool kReferenceRegistered = [] {
  if (!opencv_telea_reference_available()) {
    std::fprintf(stderr, "marks_bench: OpenCV was not found when this benchmark was configured, so the "
                         "inpainting reference is missing\n");
    return false;
  }
  benchmark::RegisterBenchmark("BM_Reference_OpenCvTelea300In1080p", BM_Reference_OpenCvTelea300In1080p)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace tovenix::marks::bench
