#pragma once
// The box the ink of a word takes inside the box the engine reports for it. Tesseract's boxes for CJK
// characters often take in the blank after the character (and reach up to the line's full height), or
// reach a few pixels into the next word where a CJK character meets a Latin word, so the gap between
// them vanishes and the joining of words loses its blank; the ink inside the box, up to the blank
// between the words, gives each word's true extent.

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

// The engine's boxes of one line's words, in reading order: where two neighbours touch or overlap, each
// is cut back to the widest run of blank columns near where they meet (within half the pair's height),
// when there is one and each keeps at least a third of its box. Boxes only shrink; neighbours with a
// gap between them are left as they are.
void part_touching_words(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height,
                         std::span<PixelBox> words);

}  // namespace tovenix::platform::linux
