/*
 * Times OpenCV's Telea inpainting of one square, with the colour conversion and the mask made
 * before the loop so that only the inpainting is measured.
 */
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "inpaint_reference.h"

namespace tovenix::marks::bench {

bool opencv_telea_reference_available() { return true; }

void run_opencv_telea_reference(benchmark::State& state, const RgbaImage& frame, std::int64_t x, std::int64_t y,
                                std::int64_t side) {
  // Wraps the frame's pixels without copying them; the const_cast holds because this matrix is
  // only read.
  const cv::Mat rgba(static_cast<int>(frame.height), static_cast<int>(frame.width), CV_8UC4,
                     const_cast<std::uint8_t*>(frame.pixels.data()));
  cv::Mat rgb;
  cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
  cv::Mat mask = cv::Mat::zeros(rgb.size(), CV_8UC1);
  mask(cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(side), static_cast<int>(side))).setTo(255);
  cv::Mat out;
  for (auto _ : state) {
    cv::inpaint(rgb, mask, out, 3, cv::INPAINT_TELEA);
    benchmark::DoNotOptimize(out.data);
  }
}

}  // namespace tovenix::marks::bench
