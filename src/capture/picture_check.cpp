/*
 * Measures how sharply brightness changes between neighbouring pixels on a sparse grid and turns
 * those figures, together with the display's scale, into a one-word verdict.
 */
#include "capture/picture_check.h"

#include <cmath>

namespace tovenix::capture {
namespace {

double luminance(const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// The order of the tests matters: below a scale of 1.5 sharpness is not judged, and with fewer
// than 40 edges the later ratios are not consulted.
std::string_view verdict(double scale, double even_odd, double crisp, std::uint64_t edges) {
  if (scale < 1.5 && even_odd < 0.4 && edges < 10) return "flat";
  if (scale < 1.5) return "native-1x";
  if (edges < 40) return "not-enough-edges";
  if (even_odd < 1.5) return "soft-copied";
  if (crisp < 0.12) return "soft-smoothed";
  return "native";
}

}  // namespace

PictureCheck check_picture(const CapturedImage& image, double scale) {
  std::uint64_t samples = 0, edges = 0, steps = 0;
  double sum = 0;
  if (image.width >= 3) {
    for (std::uint32_t y = 0; y < image.height; y += 4) {
      const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width * 4;
      for (std::uint32_t x = 0; x + 2 < image.width; x += 4) {
        const double l0 = luminance(row + std::size_t{x} * 4);
        const double l1 = luminance(row + std::size_t{x + 1} * 4);
        const double l2 = luminance(row + std::size_t{x + 2} * 4);
        ++samples;
        sum += std::fabs(l0 - l1);
        if (std::fabs(l0 - l2) >= 18) {
          ++edges;
          // For luminances 0, 200, 200 the middle lies 100 from the mean, a one-pixel step; 0,
          // 100, 200 is an edge too, but a smooth ramp.
          if (std::fabs(l1 - (l0 + l2) / 2) >= 12) ++steps;
        }
      }
    }
  }
  PictureCheck check;
  check.even_odd = samples ? sum / static_cast<double>(samples) : 0;
  check.crisp = edges ? static_cast<double>(steps) / static_cast<double>(edges) : 0;
  check.edges = edges;
  check.verdict = verdict(scale, check.even_odd, check.crisp, edges);
  return check;
}

}  // namespace tovenix::capture
