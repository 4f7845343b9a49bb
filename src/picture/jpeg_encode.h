#pragma once
// Baseline JPEG of an RGB picture, through libjpeg-turbo.

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "picture/flatten.h"

namespace tovenix::picture {

// The largest side libjpeg-turbo writes.
inline constexpr std::uint32_t kJpegMaxSide = 65500;

// Each side must be 1 to kJpegMaxSide pixels; the error is the encoder's text.
Result<std::vector<std::uint8_t>> encode_jpeg(const RgbImage& image, int quality);

}  // namespace tovenix::picture
