#include "picture/bmp_encode.h"

#include <cstdint>
#include <limits>

#include "base/picture_work.h"

namespace tovenix::picture {
namespace {

// BITMAPV5HEADER values.
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kLcsSrgb = 0x73524742;
constexpr std::uint32_t kLcsGmImages = 4;
constexpr std::size_t kEndpointsSize = 36;
// Where a BMP file's pixels begin: after the file header and the BITMAPV5HEADER.
constexpr std::size_t kPixelOffset = kBmpFileHeaderSize + kDibV5HeaderSize;

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put_zeros(std::string& out, std::size_t count) { out.append(count, '\0'); }

// The pixel bytes of the block, or none when the block would not fit the header's 32-bit sizes
// (`extra` is what comes before the pixels in the same file).
Result<std::uint32_t> pixel_bytes(const RgbaImage& image, std::size_t extra) {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t bytes = std::uint64_t{image.width} * 4 * image.height;
  if (bytes + extra > kLimit || image.width > std::uint32_t{std::numeric_limits<std::int32_t>::max()} ||
      image.height > std::uint32_t{std::numeric_limits<std::int32_t>::max()}) {
    return fail(std::string(kBitmapTooLargePrefix) + "the picture is too large for a bitmap");
  }
  return static_cast<std::uint32_t>(bytes);
}

// Appends the header and the pixels; `out` has room reserved for both.
void append_dib_v5(std::string& out, const RgbaImage& image, std::uint32_t size_image) {
  count_picture_work(PictureWork::Bmp);
  put_u32(out, kDibV5HeaderSize);
  put_u32(out, image.width);
  put_u32(out, image.height);  // positive: the bottom row comes first
  put_u16(out, 1);             // planes
  put_u16(out, 32);            // bits a pixel
  put_u32(out, kBiBitfields);
  put_u32(out, size_image);
  put_zeros(out, 4 * 4);  // pixels per metre (x, y), colours used, colours important
  put_u32(out, 0x00FF0000);
  put_u32(out, 0x0000FF00);
  put_u32(out, 0x000000FF);
  put_u32(out, 0xFF000000);
  put_u32(out, kLcsSrgb);
  put_zeros(out, kEndpointsSize + 3 * 4);  // end points, then the gamma of red, green and blue
  put_u32(out, kLcsGmImages);
  put_zeros(out, 3 * 4);  // profile data, profile size, reserved

  const std::size_t row_bytes = std::size_t{image.width} * 4;
  const std::size_t start = out.size();
  out.resize(start + std::size_t{size_image});
  auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
  for (std::uint32_t row = image.height; row-- > 0;) {
    const std::uint8_t* source = image.pixels.data() + std::size_t{row} * row_bytes;
    for (std::size_t i = 0; i < row_bytes; i += 4) {
      target[i] = source[i + 2];
      target[i + 1] = source[i + 1];
      target[i + 2] = source[i];
      target[i + 3] = source[i + 3];
    }
    target += row_bytes;
  }
}

}  // namespace

Result<std::string> make_dib_v5(const RgbaImage& image) {
  auto size_image = pixel_bytes(image, kDibV5HeaderSize);
  if (!size_image) return fail(size_image.error());
  std::string block;
  block.reserve(kDibV5HeaderSize + *size_image);
  append_dib_v5(block, image, *size_image);
  return block;
}

Result<std::string> make_bmp_file(const RgbaImage& image) {
  auto size_image = pixel_bytes(image, kPixelOffset);
  if (!size_image) return fail(size_image.error());
  std::string file;
  file.reserve(kPixelOffset + *size_image);
  file.append("BM");
  put_u32(file, static_cast<std::uint32_t>(kPixelOffset + *size_image));
  put_u32(file, 0);  // two reserved 16-bit fields
  put_u32(file, static_cast<std::uint32_t>(kPixelOffset));
  append_dib_v5(file, image, *size_image);
  return file;
}

Status check_bmp_file_size(const RgbaImage& image) {
  auto size_image = pixel_bytes(image, kPixelOffset);
  if (!size_image) return fail(size_image.error());
  return {};
}

}  // namespace tovenix::picture
