// The reference for one stitch step: OpenCV's template match (squared differences on 8-bit grey)
// of a 160-row band of the new frame searched along the whole last frame, the same range of
// offsets the stitcher's search covers. The grey conversion is done once, outside the timing.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "synthetic_document.h"

namespace {

using namespace tovenix::longcap;

void BM_OpenCvMatchTemplate(benchmark::State& state) {
  testing::DocumentShape s;
  s.width = static_cast<std::uint32_t>(state.range(0));
  s.viewport = static_cast<std::uint32_t>(state.range(1));
  s.content_rows = s.viewport * 4;
  s.header = 60;
  s.footer = 40;
  s.scroll_bar = 14;
  const testing::SyntheticDocument doc(s);
  tovenix::RgbaImage last = doc.frame(1000), next = doc.frame(1137);
  cv::Mat last_rgba(static_cast<int>(last.height), static_cast<int>(last.width), CV_8UC4, last.pixels.data());
  cv::Mat next_rgba(static_cast<int>(next.height), static_cast<int>(next.width), CV_8UC4, next.pixels.data());
  cv::Mat last_grey, next_grey, result;
  cv::cvtColor(last_rgba, last_grey, cv::COLOR_RGBA2GRAY);
  cv::cvtColor(next_rgba, next_grey, cv::COLOR_RGBA2GRAY);
  const int band_top = static_cast<int>(s.viewport / 2) - 80;
  const cv::Mat band = next_grey(cv::Rect(0, band_top, next_grey.cols, 160));
  double found = 0;
  for (auto _ : state) {
    cv::matchTemplate(last_grey, band, result, cv::TM_SQDIFF);
    cv::Point at;
    cv::minMaxLoc(result, nullptr, nullptr, &at, nullptr);
    found = at.y - band_top;
    benchmark::DoNotOptimize(result.data);
  }
  state.counters["shift"] = found;
}
BENCHMARK(BM_OpenCvMatchTemplate)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

}  // namespace
