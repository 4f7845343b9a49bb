#pragma once
// RGBA pictures to PNG files: colour type 6 (RGBA), 8 bits per channel, no interlacing, a fast
// single-pass deflate, and per row the filter among Sub, Up, Average and Paeth whose bytes have the
// smallest sum of absolute values. No ancillary chunk is written. Pure; any thread.

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "base/rgba_image.h"

namespace tovenix::picture {

// Where the encoder's working memory (about twice the picture's pixels) comes from: the buffer kept
// between encodes, for pictures encoded again and again (a capture, after every change), or memory of
// the call's own, given back when it returns, for a one-off encode whose memory should not outlive it
// (a closed pin's picture, kept for restore).
enum class PngMemory { Kept, Own };

// The complete file (signature, IHDR, IDAT, IEND). A picture without pixels, larger than PNG allows or
// whose buffer does not match its size is refused with a text.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, PngMemory memory = PngMemory::Kept);

}  // namespace tovenix::picture
