#include "pins/pin_backdrop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tovenix::pins {
namespace {

// Rounding a fractional scale may leave the content a pixel larger or smaller than the picture.
bool shown_pixel_for_pixel(const RgbaImage& picture, PhysicalSize content) {
  return std::abs(static_cast<std::int64_t>(picture.width) - content.width) <= 1 &&
         std::abs(static_cast<std::int64_t>(picture.height) - content.height) <= 1;
}

}  // namespace

std::shared_ptr<const RgbaImage> pin_backdrop(const RgbaImage& picture, PhysicalSize window, PhysicalPoint content,
                                              PhysicalSize content_size) {
  if (!picture.well_formed() || picture.width == 0 || picture.height == 0) return nullptr;
  if (window.width < 1 || window.height < 1 || !shown_pixel_for_pixel(picture, content_size)) return nullptr;
  if (content.x < 0 || content.y < 0 || content.x >= window.width || content.y >= window.height) return nullptr;

  auto frame = std::make_shared<RgbaImage>();
  frame->width = static_cast<std::uint32_t>(window.width);
  frame->height = static_cast<std::uint32_t>(window.height);
  frame->pixels.assign(std::size_t{frame->width} * frame->height * 4, 0);
  const std::size_t columns = std::min<std::size_t>(picture.width, frame->width - static_cast<std::size_t>(content.x));
  const std::size_t rows = std::min<std::size_t>(picture.height, frame->height - static_cast<std::size_t>(content.y));
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* from = picture.pixels.data() + y * picture.width * 4;
    std::uint8_t* to = frame->pixels.data() + ((y + static_cast<std::size_t>(content.y)) * frame->width +
                                               static_cast<std::size_t>(content.x)) * 4;
    std::memcpy(to, from, columns * 4);
  }
  return frame;
}

}  // namespace tovenix::pins
