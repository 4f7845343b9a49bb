#pragma once
// Lossless WebP (VP8L) of an RGBA picture, alpha kept, through libwebp.

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "base/rgba_image.h"

namespace tovenix::picture {

// The largest side libwebp writes.
inline constexpr std::uint32_t kWebpMaxSide = 16383;

// Each side must be 1 to kWebpMaxSide pixels; the error is the encoder's text. Every pixel is kept
// as it is, the colour of fully transparent pixels included.
Result<std::vector<std::uint8_t>> encode_webp_lossless(const RgbaImage& image);

}  // namespace tovenix::picture
