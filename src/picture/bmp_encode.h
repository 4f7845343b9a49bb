#pragma once
// The bitmap a capture is offered as on the clipboard ("image/bmp") and its in-memory block: a
// BITMAPV5HEADER, the only bitmap header that carries an alpha channel, then the pixels.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/rgba_image.h"

namespace tovenix::picture {

inline constexpr std::string_view kBitmapTooLargePrefix = "The clipboard memory could not be allocated: ";

// The size of BITMAPV5HEADER and of the BMP file header before it.
inline constexpr std::size_t kDibV5HeaderSize = 124;
inline constexpr std::size_t kBmpFileHeaderSize = 14;

// The bitmap block: a BITMAPV5HEADER (32 bits a pixel, bit fields with an alpha mask, sRGB, positive
// height) followed at once by the pixels as blue, green, red, straight alpha, bottom row first. Refused
// with kBitmapTooLargePrefix and a reason when the block's size does not fit the header's 32 bits.
Result<std::string> make_dib_v5(const RgbaImage& image);

// The same block as a BMP file: "BM", the file's size, the pixels' offset (138), then the block.
Result<std::string> make_bmp_file(const RgbaImage& image);

// Whether make_bmp_file takes a picture of this size, told without reading a pixel: its refusal, or
// success.
Status check_bmp_file_size(const RgbaImage& image);

}  // namespace tovenix::picture
