#pragma once
// The box the ink of a word takes inside the box the engine reports for it. Tesseract's boxes for CJK
// characters often take in the blank after the character (and reach up to the line's full height), so
// the gap to the next word vanishes and the joining of words loses its blank; the ink inside the box
// gives the word's true extent.

#include <cstdint>
#include <span>

namespace tovenix::platform::linux {

struct PixelBox {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool operator==(const PixelBox&) const = default;
};

// `grey` holds `width` x `height` pixels, a row after another. The ink is the pixels on the other side
// of the box's own dark/light threshold (Otsu's) from the colour most of the box's edge has. The box is
// returned unchanged when it holds no such contrast or no ink, and is clamped to the picture.
PixelBox ink_bounds(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height, PixelBox box);

}  // namespace tovenix::platform::linux
