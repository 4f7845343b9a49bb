// One stitch step of a screen-sized frame (the step the stitch loop runs every 180 ms), beside a
// memcpy of the frame as the floor. The OpenCV template match of the same search band registers
// itself from opencv_reference.cpp when that library is present.

#include <benchmark/benchmark.h>

#include <cstring>

#include "longcap/luma_samples.h"
#include "longcap/stitcher.h"
#include "synthetic_document.h"

namespace {

using tovenix::RgbaImage;
using namespace tovenix::longcap;

testing::DocumentShape screen(std::int64_t width, std::int64_t height) {
  testing::DocumentShape s;
  s.width = static_cast<std::uint32_t>(width);
  s.viewport = static_cast<std::uint32_t>(height);
  s.content_rows = s.viewport * 4;
  s.header = 60;
  s.footer = 40;
  s.scroll_bar = 14;
  return s;
}

// Steps through eight frames, each 137 rows further down (or up) than the one before, as the stitch
// loop would see them; the state starts afresh (outside the timing) after every eighth step.
void BM_StitchStep(benchmark::State& state) {
  const testing::SyntheticDocument doc(screen(state.range(0), state.range(1)));
  const bool horizontal = state.range(2) != 0;
  const bool down = state.range(3) != 0;
  const std::uint32_t start = down ? 0 : doc.max_scroll();
  auto frame = [&](std::uint32_t pos) { return horizontal ? doc.frame_horizontal(pos) : doc.frame(pos); };
  const StitchState first = make_stitch_state(orient_frame(frame(start), horizontal), horizontal, {}, 0);
  std::vector<RgbaImage> frames;
  for (std::uint32_t k = 1; k <= 8; ++k) frames.push_back(frame(down ? start + 137 * k : start - 137 * k));
  StitchState st = first;
  std::size_t k = 0;
  std::int64_t wrong = 0;
  for (auto _ : state) {
    if (k == frames.size()) {
      state.PauseTiming();
      st = first;
      k = 0;
      state.ResumeTiming();
    }
    const StitchStep step = stitch_step(st, frames[k++], true);
    wrong += step.outcome.shift != 137;
    benchmark::DoNotOptimize(step);
  }
  state.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_StitchStep)
    ->ArgNames({"w", "h", "horiz", "down"})
    ->Args({1920, 1080, 0, 1})
    ->Args({1920, 1080, 0, 0})
    ->Args({1080, 1920, 1, 1})
    ->Args({3840, 2160, 0, 1})
    ->Unit(benchmark::kMillisecond);

// The floor: one copy of the frame's bytes.
void BM_FrameCopy(benchmark::State& state) {
  const testing::SyntheticDocument doc(screen(state.range(0), state.range(1)));
  const RgbaImage frame = doc.frame(1000);
  std::vector<std::uint8_t> out(frame.pixels.size());
  for (auto _ : state) {
    std::memcpy(out.data(), frame.pixels.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameCopy)->ArgNames({"w", "h"})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The progress record (with its thumbnail) and the finished picture of a 1920 x 30000 capture.
StitchState long_state() {
  StitchState st;
  st.stitched.rows = 30000 - 40;
  st.stitched.cols = 1920;
  st.stitched.pixels.resize(std::size_t{st.stitched.rows} * 1920 * 4);
  for (std::size_t i = 0; i < st.stitched.pixels.size(); ++i) st.stitched.pixels[i] = static_cast<std::uint8_t>(i * 7 >> 5);
  st.tail_rows = 40;
  st.tail.assign(std::size_t{40} * 1920 * 4, 30);
  st.last_frame = {1080, 1920, {}};
  st.grown = true;
  return st;
}

void BM_ProgressThumbnail(benchmark::State& state) {
  const StitchState st = long_state();
  for (auto _ : state) benchmark::DoNotOptimize(picture_progress(st));
}
BENCHMARK(BM_ProgressThumbnail)->Unit(benchmark::kMillisecond);

void BM_FinishedPicture(benchmark::State& state) {
  StitchState st = long_state();
  st.horizontal = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(stitched_picture(st).pixels.data());
}
BENCHMARK(BM_FinishedPicture)->ArgName("horiz")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
