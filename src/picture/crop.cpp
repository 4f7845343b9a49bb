/*
 * Copies a rectangle of an RGBA picture row by row into a new picture, after clipping it at the
 * right and bottom edges.
 */
#include "picture/crop.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace tovenix::picture {

Result<RgbaImage> crop_selection(const RgbaImage& image, std::uint32_t x, std::uint32_t y,
                                 std::uint32_t width, std::uint32_t height) {
  if (width < 2 || height < 2) return fail(std::string(kDragLargerText));
  if (x >= image.width || y >= image.height) return fail(std::string(kOutsideScreenText));
  // The check above keeps these unsigned subtractions from wrapping. In a picture 100 wide, x = 90
  // with width 20 gives 10; x = 99 leaves 1, which the next check refuses.
  const std::uint32_t w = std::min(image.width - x, width);
  const std::uint32_t h = std::min(image.height - y, height);
  if (w < 2 || h < 2) return fail(std::string(kDragLargerText));
  RgbaImage crop{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  const std::size_t row_bytes = std::size_t{w} * 4;
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::size_t from = ((std::size_t{y} + row) * image.width + x) * 4;
    std::memcpy(crop.pixels.data() + row * row_bytes, image.pixels.data() + from, row_bytes);
  }
  return crop;
}

}  // namespace tovenix::picture
