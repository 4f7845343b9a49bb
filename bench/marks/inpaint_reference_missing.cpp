/*
 * Stands in for the reference without OpenCV: availability is false, and a run is skipped with an
 * error, timing nothing.
 */
#include "inpaint_reference.h"

namespace tovenix::marks::bench {

bool opencv_telea_reference_available() { return false; }

void run_opencv_telea_reference(benchmark::State& state, const RgbaImage&, std::int64_t, std::int64_t,
                                std::int64_t) {
  state.SkipWithError("reference missing: OpenCV was not found when this benchmark was configured");
  for (auto _ : state) {
  }
}

}  // namespace tovenix::marks::bench
