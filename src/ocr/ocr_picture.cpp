#include "ocr/ocr_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tovenix::ocr {
namespace {

constexpr int kTaps = 6;  // support 3 on either side of a sample

double lanczos3(double x) {
  if (x == 0) return 1;
  if (std::fabs(x) >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Doubling has two output phases: an even output pixel 2k sits at source position k - 0.25, an odd
// one at k + 0.25. Each phase has one set of six weights, summing to 1, starting at a fixed offset.
struct Phase {
  int first;  // source offset of the first tap, relative to k
  std::array<float, kTaps> weights;
};

std::array<Phase, 2> make_phases() {
  std::array<Phase, 2> phases{};
  for (int p = 0; p < 2; ++p) {
    const double centre = p == 0 ? -0.25 : 0.25;
    const int first = static_cast<int>(std::floor(centre)) - 2;
    double sum = 0;
    std::array<double, kTaps> w{};
    for (int t = 0; t < kTaps; ++t) sum += (w[t] = lanczos3(first + t - centre));
    phases[p].first = first;
    for (int t = 0; t < kTaps; ++t) phases[p].weights[t] = static_cast<float>(w[t] / sum);
  }
  return phases;
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

}  // namespace

int enlargement_factor(std::uint32_t width, std::uint32_t height, double scale) {
  const std::uint64_t larger = std::max(width, height);
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  return !(scale > 1.0) && larger * 2 <= 3200 && bytes <= 4'000'000 ? 2 : 1;
}

RgbaImage enlarge_twice_lanczos3(const RgbaImage& picture) {
  static const std::array<Phase, 2> phases = make_phases();
  const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
  if (w == 0 || h == 0 || !picture.well_formed()) return {};
  const int ow = w * 2, oh = h * 2;
  // Across first, into floats, then down into bytes.
  std::vector<float> across(std::size_t(ow) * h * 4);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = picture.pixels.data() + std::size_t(y) * w * 4;
    float* out = across.data() + std::size_t(y) * ow * 4;
    for (int x = 0; x < ow; ++x) {
      const Phase& phase = phases[x & 1];
      float acc[4] = {0, 0, 0, 0};
      for (int t = 0; t < kTaps; ++t) {
        const int sx = std::clamp((x >> 1) + phase.first + t, 0, w - 1);
        const std::uint8_t* p = row + std::size_t(sx) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += phase.weights[t] * p[c];
      }
      for (int c = 0; c < 4; ++c) out[std::size_t(x) * 4 + c] = acc[c];
    }
  }
  RgbaImage result{static_cast<std::uint32_t>(ow), static_cast<std::uint32_t>(oh),
                   std::vector<std::uint8_t>(std::size_t(ow) * oh * 4)};
  const std::size_t stride = std::size_t(ow) * 4;
  std::vector<float> acc(stride);
  for (int y = 0; y < oh; ++y) {
    const Phase& phase = phases[y & 1];
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int t = 0; t < kTaps; ++t) {
      const int sy = std::clamp((y >> 1) + phase.first + t, 0, h - 1);
      const float weight = phase.weights[t];
      const float* src = across.data() + std::size_t(sy) * stride;
      for (std::size_t i = 0; i < stride; ++i) acc[i] += weight * src[i];
    }
    std::uint8_t* out = result.pixels.data() + std::size_t(y) * stride;
    for (std::size_t i = 0; i < stride; ++i) out[i] = to_byte(acc[i]);
  }
  return result;
}

RgbaImage prepare_ocr_picture(RgbaImage picture, double scale) {
  if (enlargement_factor(picture.width, picture.height, scale) == 2) return enlarge_twice_lanczos3(picture);
  return picture;
}

}  // namespace tovenix::ocr
