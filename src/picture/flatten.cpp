/*
 * Converts pixel by pixel between RGBA and RGB, blending transparency into white one way and
 * adding full alpha the other.
 */
#include "picture/flatten.h"

namespace tovenix::picture {

RgbImage flatten_onto_white(const RgbaImage& image) {
  const std::size_t count = std::size_t{image.width} * image.height;
  RgbImage out{image.width, image.height, std::vector<std::uint8_t>(count * 3)};
  const std::uint8_t* src = image.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
    const std::uint32_t a = src[3];
    // This part is the same for all three channels. The 127 makes the division round to nearest: c
    // = 100 with a = 128 gives (12800 + 32385 + 127) / 255 = 177. The largest sum, 65152, still
    // divides to 255, so the result fits a byte.
    const std::uint32_t white = 255 * (255 - a) + 127;
    dst[0] = static_cast<std::uint8_t>((src[0] * a + white) / 255);
    dst[1] = static_cast<std::uint8_t>((src[1] * a + white) / 255);
    dst[2] = static_cast<std::uint8_t>((src[2] * a + white) / 255);
  }
  return out;
}

RgbaImage opaque_rgba(const RgbImage& image) {
  const std::size_t count = std::size_t{image.width} * image.height;
  RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(count * 4)};
  const std::uint8_t* src = image.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  for (std::size_t i = 0; i < count; ++i, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 255;
  }
  return out;
}

}  // namespace tovenix::picture
