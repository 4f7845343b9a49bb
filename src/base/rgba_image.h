#pragma once
// The program's picture type: RGBA bytes, red first, rows from the top with no padding, in sRGB.
// Screen grabs write alpha 255 into every pixel; marks and covers are drawn onto the same type.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovenix {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  // Whether the buffer holds exactly the bytes the size calls for.
  bool well_formed() const { return pixels.size() == std::size_t{width} * height * 4; }
  bool operator==(const RgbaImage&) const = default;
};

}  // namespace tovenix
