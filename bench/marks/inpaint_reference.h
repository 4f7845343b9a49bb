#pragma once
// The inpainting reference: OpenCV's Telea method when OpenCV was found at configure time; otherwise
// a stand-in that is never run (its benchmark is left out with a note, not run to an error).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "marks/rgba_image.h"

namespace tovenix::marks::bench {

// Whether OpenCV was found when this benchmark was configured.
bool opencv_telea_reference_available();

// Runs the benchmark loop over an inpainting of the side x side square at (x, y) of the frame.
void run_opencv_telea_reference(benchmark::State& state, const RgbaImage& frame, std::int64_t x, std::int64_t y,
                                std::int64_t side);

}  // namespace tovenix::marks::bench
