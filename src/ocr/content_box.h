#pragma once
// The part of a picture that holds anything but its background. A selection often takes in blank
// margins around the text; the engine's layout analysis and the doubling before it cost by the pixel,
// so only the content with a margin around it is handed to the engine, and the lines it finds are
// placed back onto the whole picture. Pure; any thread.

#include <cstdint>
#include <vector>

#include "base/rgba_image.h"
#include "ocr/ocr_lines.h"

namespace tovenix::ocr {

struct PixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// Blank space the engine is given around the content: with none it cut lines differently and misread
// characters at the content's edges. In the picture's pixels for a display at its own size.
inline constexpr std::uint32_t kContentMargin = 16;

// The box of every pixel whose colour differs from the background (the colour most of the picture's
// edge has) by more than a trace, widened by `margin` on each side and kept inside the picture. The
// whole picture when nothing differs from the background.
PixelRect content_box(const RgbaImage& picture, std::uint32_t margin);

// kContentMargin for a capture at `scale` (physical to logical pixels): larger on a scaled display,
// whose text is larger.
std::uint32_t content_margin(double scale);

// The picture cut to `box` (which lies inside it); the picture itself when the box is all of it.
RgbaImage content_of(RgbaImage picture, const PixelRect& box);

// Lines read on the part `box` of a picture of `width` x `height` (boxes as fractions of the part) as
// fractions of the whole picture.
void place_lines(std::vector<RecognizedLine>& lines, const PixelRect& box, std::uint32_t width, std::uint32_t height);

}  // namespace tovenix::ocr
