#pragma once
// Shared pieces of the picture tests (and of the capture tests that check pictures): an operations log
// the test can read, and an independent PNG decoder (libpng) to check what the encoder wrote.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/rgba_image.h"
#include "core/ops_log.h"
#include "support/ops_log_capture.h"
#include "support/test_env.h"
#include "support/work_since.h"

namespace tovenix::picture::testing {

using tovenix::testing::LogCapture;
using tovenix::testing::WorkSince;

struct DecodedPng {
  RgbaImage image;
  int color_type = -1;
  int bit_depth = 0;
  int interlace = -1;
};

// Decodes with libpng, asking for no conversion, so only a file written as 8-bit RGBA reads back as
// the same pixels. None when libpng refuses the file.
inline std::optional<DecodedPng> decode_with_libpng(const std::vector<std::uint8_t>& bytes) {
  struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t offset = 0;
  } reader{&bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  DecodedPng* decoded = new DecodedPng;
  std::vector<png_bytep>* rows = new std::vector<png_bytep>;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete decoded;
    delete rows;
    return std::nullopt;
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    if (length > r->bytes->size() - r->offset) png_error(p, "truncated");
    std::memcpy(out, r->bytes->data() + r->offset, length);
    r->offset += length;
  });
  png_read_info(png, info);
  decoded->image.width = png_get_image_width(png, info);
  decoded->image.height = png_get_image_height(png, info);
  decoded->color_type = png_get_color_type(png, info);
  decoded->bit_depth = png_get_bit_depth(png, info);
  decoded->interlace = png_get_interlace_type(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  decoded->image.pixels.resize(row_bytes * decoded->image.height);
  for (std::uint32_t y = 0; y < decoded->image.height; ++y)
    rows->push_back(decoded->image.pixels.data() + row_bytes * y);
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  DecodedPng result = std::move(*decoded);
  delete decoded;
  delete rows;
  return result;
}

// A picture whose pixels all differ in a way the filters cannot flatten: deterministic noise.
inline RgbaImage noise_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed, bool opaque) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    image.pixels[i] = static_cast<std::uint8_t>(state >> 24);
    if (opaque && i % 4 == 3) image.pixels[i] = 255;
  }
  return image;
}

}  // namespace tovenix::picture::testing
