#pragma once
// Decoding of the PNG rasters the page may send in place of raw RGBA rows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovenix::marks {

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 8-bit RGBA rows, top row first
};

// True when the bytes begin with the eight-byte PNG signature.
bool has_png_signature(std::span<const std::uint8_t> bytes);

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size a PNG declares, read straight from its IHDR chunk (which must come first); none for bytes
// that do not start like a PNG.
std::optional<PngSize> declared_png_size(std::span<const std::uint8_t> bytes);

// Decodes a PNG to 8-bit RGBA. The size the file declares in its header is checked against the
// limits before anything is allocated for the pixels, so a small file that claims a huge picture is
// refused instead of decoded. None for a file that does not decode or is too large.
std::optional<DecodedPng> decode_png_rgba(std::span<const std::uint8_t> bytes, std::size_t max_side,
                                          std::size_t max_pixels);

}  // namespace tovenix::marks
