#pragma once
// The host's picture type: RGBA bytes, red first, rows from the top with no padding, in sRGB. Screen
// grabs write alpha 255 into every pixel. Pixels hold exactly width * height * 4 bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovenix::capture {

struct CapturedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  // Whether the buffer holds exactly the bytes the size calls for.
  bool well_formed() const { return pixels.size() == std::size_t{width} * height * 4; }
  bool operator==(const CapturedImage&) const = default;
};

}  // namespace tovenix::capture
