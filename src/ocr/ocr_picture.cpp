#include "ocr/ocr_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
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

// Source pixels a tap may reach past either end of a row.
constexpr int kPad = 3;

const std::array<Phase, 2>& phases() {
  static const std::array<Phase, 2> made = make_phases();
  return made;
}

// The source rows resampled across to twice their width, as floats, made when first asked for. The
// downward pass walks the rows in order and reads seven neighbours at a time, so a small ring of them
// is kept: it stays in the cache where a whole widened picture would not.
class AcrossRows {
 public:
  explicit AcrossRows(const RgbaImage& picture)
      : picture_(picture), w_(static_cast<int>(picture.width)), stride_(std::size_t(w_) * 8),
        ring_(kRing * stride_), held_(kRing, -1), padded_((std::size_t(w_) + 2 * kPad) * 4) {}

  const float* row(int y) {
    float* slot = ring_.data() + std::size_t(y % kRing) * stride_;
    if (held_[y % kRing] != y) {
      make(y, slot);
      held_[y % kRing] = y;
    }
    return slot;
  }

 private:
  // One output row reads source rows k - 3 to k + 3, and the next row's window starts at most one further.
  static constexpr int kRing = 8;

  // The source row as floats with its edge pixels repeated past both ends, so that no tap needs
  // clamping and the loops vectorise; then both output phases across it.
  void make(int y, float* out) {
    const std::uint8_t* src = picture_.pixels.data() + std::size_t(y) * w_ * 4;
    const auto put = [&](int at, int from) {
      for (int c = 0; c < 4; ++c) padded_[std::size_t(at) * 4 + c] = src[std::size_t(from) * 4 + c];
    };
    for (int i = 0; i < kPad; ++i) put(i, 0);
    for (int x = 0; x < w_; ++x) put(x + kPad, x);
    for (int i = 0; i < kPad; ++i) put(w_ + kPad + i, w_ - 1);
    for (int p = 0; p < 2; ++p) {
      const Phase& phase = phases()[p];
      // The first tap of output 2k + p is source k + phase.first, at padded position k + phase.first + kPad.
      const float* base = padded_.data() + std::size_t(phase.first + kPad) * 4;
      for (int k = 0; k < w_; ++k) {
        const float* s = base + std::size_t(k) * 4;
        float* o = out + (std::size_t(k) * 2 + p) * 4;
        for (int c = 0; c < 4; ++c) {
          float acc = 0;
          for (int t = 0; t < kTaps; ++t) acc += phase.weights[t] * s[t * 4 + c];
          o[c] = acc;
        }
      }
    }
  }

  const RgbaImage& picture_;
  int w_;
  std::size_t stride_;
  std::vector<float> ring_;
  std::vector<int> held_;
  std::vector<float> padded_;
};

}  // namespace

int enlargement_factor(std::uint32_t width, std::uint32_t height, double scale) {
  const std::uint64_t larger = std::max(width, height);
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  return !(scale > 1.0) && larger * 2 <= 3200 && bytes <= 4'000'000 ? 2 : 1;
}

RgbaImage enlarge_twice_lanczos3(const RgbaImage& picture) {
  const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
  if (w == 0 || h == 0 || !picture.well_formed()) return {};
  const int ow = w * 2, oh = h * 2;
  const std::size_t stride = std::size_t(ow) * 4;
  RgbaImage result{static_cast<std::uint32_t>(ow), static_cast<std::uint32_t>(oh),
                   std::vector<std::uint8_t>(stride * oh)};
  AcrossRows across(picture);
  for (int y = 0; y < oh; ++y) {
    const Phase& phase = phases()[y & 1];
    std::array<const float*, kTaps> rows;
    for (int t = 0; t < kTaps; ++t) rows[t] = across.row(std::clamp((y >> 1) + phase.first + t, 0, h - 1));
    // Down: each output row is one weighted sum of six widened rows, straight into bytes.
    std::uint8_t* out = result.pixels.data() + std::size_t(y) * stride;
    const std::array<float, kTaps>& wt = phase.weights;
    for (std::size_t i = 0; i < stride; ++i) {
      const float v = wt[0] * rows[0][i] + wt[1] * rows[1][i] + wt[2] * rows[2][i] + wt[3] * rows[3][i] +
                      wt[4] * rows[4][i] + wt[5] * rows[5][i];
      out[i] = to_byte(v);
    }
  }
  return result;
}

RgbaImage enlarge_by(RgbaImage picture, int factor) {
  if (factor == 2) return enlarge_twice_lanczos3(picture);
  return picture;
}

int ocr_pixels_per_inch(double scale, int factor) {
  // A scale that is not a number above 1 (a broken display record) is taken as an unscaled display.
  const double display = std::isfinite(scale) && scale > 1.0 ? std::min(scale, 8.0) : 1.0;
  return static_cast<int>(std::lround(96.0 * display * std::max(factor, 1)));
}

}  // namespace tovenix::ocr
