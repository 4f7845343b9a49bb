#pragma once
// The comparison form of a picture: every third pixel of a row as one luma byte, and the row
// differences computed from it. Luminance is Y = 77 R + 150 G + 29 B (alpha ignored); luma is Y >> 8,
// float luma Y / 256.

#include <cstdint>
#include <span>
#include <vector>

#include "base/rgba_image.h"
#include "longcap/stitch_state.h"

namespace tovenix::longcap {

struct LumaSamples {
  std::uint64_t rows = 0;
  std::uint64_t n = 0;  // samples per row
  std::vector<std::uint8_t> bytes;

  const std::uint8_t* row(std::uint64_t r) const { return bytes.data() + r * n; }
};

inline std::uint32_t luminance(const std::uint8_t* px) { return 77u * px[0] + 150u * px[1] + 29u * px[2]; }
inline float pixel_luma(const std::uint8_t* px) { return static_cast<float>(luminance(px)) / 256.0f; }

// A copy for a vertical capture; the transpose for a horizontal one (oriented row x holds the frame's
// column x from top to bottom).
OrientedImage orient_frame(const RgbaImage& frame, bool horizontal);
// The same, taking over the frame's pixels for a vertical capture instead of copying them.
OrientedImage orient_frame(RgbaImage&& frame, bool horizontal);

// Columns a comparison uses: the last 24 columns of a wide frame never take part, and the cross skip
// is limited so that 32 columns (56 of a wide frame) stay.
std::uint64_t compare_width(std::uint64_t cols, std::uint64_t cross_skip);

// Luma of columns 0, 3, 6, ... below min(cols, width).
LumaSamples sample_luma(const OrientedImage& image, std::uint64_t width);

// Sum of absolute differences of two byte rows.
std::uint64_t sum_abs_diff(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t n);

// The row difference: the byte distance divided by the sample count, in single precision.
inline float row_difference(const LumaSamples& a, std::uint64_t ra, const LumaSamples& b, std::uint64_t rb) {
  if (a.n == 0) return 0.0f;
  return static_cast<float>(sum_abs_diff(a.row(ra), b.row(rb), a.n)) / static_cast<float>(a.n);
}

bool row_masked(std::span<const RowRange> mask, std::uint64_t row);

}  // namespace tovenix::longcap
