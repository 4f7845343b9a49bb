/*
 * Turns PNG bytes held in memory into 8-bit RGBA rows with libpng. The declared size is read by
 * hand and checked first; libpng then pulls the bytes through a callback whose position lives in
 * ReadState. A libpng error jumps back to the setjmp in the decoder, which frees the libpng
 * structs and returns nothing. Format conversions have to be requested after the header is read
 * and before png_read_update_info.
 */
#include "marks/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace tovenix::marks {
namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Each byte is widened before its shift, since a plain byte promotes to signed int, where 0x80 <<
// 24 does not fit. The bytes 0, 0, 1, 44 give 256 + 44 = 300.
std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Everything libpng's error path needs lives on the heap behind one pointer that is not changed
// after setjmp, so nothing in this frame is left indeterminate by a longjmp.
struct ReadState {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
  DecodedPng image;
  std::vector<png_bytep> rows;
};

// libpng expects exactly `length` bytes, so a short input has to leave through png_error, which
// does not return. The offset never passes the end, so the subtraction cannot wrap.
void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (length > state->bytes.size() - state->offset) png_error(png, "truncated");
  std::memcpy(out, state->bytes.data() + state->offset, length);
  state->offset += length;
}

void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

std::optional<PngSize> declared_png_size(std::span<const std::uint8_t> b) {
  // Signature, chunk length and type, then 13 bytes of IHDR data: 29 bytes at least, with the
  // width at 16 and the height at 20.
  if (b.size() < 8 + 8 + 13 || !has_png_signature(b)) return std::nullopt;
  if (read_be32(b.data() + 8) != 13 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return PngSize{read_be32(b.data() + 16), read_be32(b.data() + 20)};
}

bool has_png_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() > 7 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::optional<DecodedPng> decode_png_rgba(std::span<const std::uint8_t> bytes, std::size_t max_side,
                                          std::size_t max_pixels) {
  const auto size = declared_png_size(bytes);
  if (!size) return std::nullopt;
  const auto [w, h] = *size;
  if (w == 0 || h == 0 || w > max_side || h > max_side) return std::nullopt;
  // Widened first, as 65536 x 65536 would wrap to 0 in 32 bits and pass.
  if (std::uint64_t{w} * h > max_pixels) return std::nullopt;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  const auto state = std::make_unique<ReadState>();
  state->bytes = bytes;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  // The same bounds again inside libpng, and a bound on what ancillary chunks may allocate.
  png_set_user_limits(png, static_cast<png_uint_32>(max_side), static_cast<png_uint_32>(max_side));
  png_set_chunk_malloc_max(png, 8u << 20);
  png_set_read_fn(png, state.get(), read_from_memory);
  png_read_info(png, info);

  // Whatever the stored format, deliver 8-bit RGBA without any colour management.
  const int color_type = png_get_color_type(png, info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  // Adds opaque alpha to pictures without any; existing alpha stays.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  state->image.width = png_get_image_width(png, info);
  state->image.height = png_get_image_height(png, info);
  // The row pointers below are w * 4 bytes apart, so libpng's converted rows must have just that
  // length or they would overrun the buffer.
  if (state->image.width != w || state->image.height != h ||
      png_get_rowbytes(png, info) != std::size_t{w} * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  state->image.rgba.resize(std::size_t{w} * h * 4);
  state->rows.resize(h);
  for (std::uint32_t y = 0; y < h; ++y) state->rows[y] = state->image.rgba.data() + std::size_t{y} * w * 4;
  png_read_image(png, state->rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels is refused too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return std::move(state->image);
}

}  // namespace tovenix::marks
