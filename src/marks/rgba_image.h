#pragma once
// An RGBA picture: 4 bytes a pixel, red first, rows top-down with no padding.

#include <cstdint>
#include <vector>

namespace tovenix::marks {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  bool operator==(const RgbaImage&) const = default;
};

}  // namespace tovenix::marks
