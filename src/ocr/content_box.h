#pragma once
// The part of a picture that holds anything but its background. A selection often takes in blank
// margins around the text; the doubling of a small picture and the engine's layout analysis of the
// doubled picture cost by the pixel, so only the content of a doubled picture, with a margin around
// it, is handed to the engine, and the lines it finds are placed back onto the whole picture. A
// picture read at its own size is handed over whole: its layout costs a quarter as much, and the
// strips of a tall page, cut to their content, were read with words lost. Pure; any thread.

#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "base/rgba_image.h"
#include "ocr/ocr_lines.h"

namespace tovenix::ocr {

// Blank space the engine is given around the content, in the pixels of the picture it reads, for a
// display at its own size: with none it read Chinese and interface text at the content's edges worse
// than on the whole picture; with this margin it read every fixture as well or better.
inline constexpr std::uint32_t kContentMargin = 32;

// The box of every pixel whose colour differs from the background (the colour most of the picture's
// edge has) by more than a trace, widened by `margin` on each side and kept inside the picture. The
// whole picture when nothing differs from the background.
FrameRect content_box(const RgbaImage& picture, std::uint32_t margin);

// How much of each row is content: the number of its pixels that differ both from the background (by
// the rule of content_box) and from the pixel on their left. A row of text counts its strokes, a bar of
// one colour across the picture counts one; a row of background alone counts none.
std::vector<std::uint32_t> content_per_row(const RgbaImage& picture);

// The margin to leave around the content of a capture at `scale` (physical to logical pixels) that
// is enlarged by `factor` before reading: kContentMargin in the enlarged picture, larger on a scaled
// display, whose text is larger.
std::uint32_t content_margin(double scale, int factor);

// The picture cut to `box` (which lies inside it); the picture itself when the box is all of it.
RgbaImage content_of(RgbaImage picture, const FrameRect& box);

// Lines read on the part `box` of a picture of `width` x `height` (boxes as fractions of the part) as
// fractions of the whole picture.
void place_lines(std::vector<RecognizedLine>& lines, const FrameRect& box, std::uint32_t width, std::uint32_t height);

}  // namespace tovenix::ocr
