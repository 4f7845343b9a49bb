#pragma once
// Rasters the page draws (text, watermarks, shadows, step notes) arrive as base64 text of raw RGBA
// rows or of a PNG file. This turns them into RGBA pixels.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovenix::marks {

struct DecodedRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// One decoded raster of a text record, placed in stage units.
struct TextRaster {
  std::vector<std::uint8_t> pixels;
  double x = 0;
  double y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Decodes base64 text into RGBA. A PNG keeps its own size (width and height are ignored); raw rows
// must be exactly width x height x 4 bytes. Rasters above 32768 pixels a side or 2^26 pixels in all
// are refused, a PNG by the size in its header before any pixel is decoded.
std::optional<DecodedRaster> decode_raster(std::string_view text, std::uint32_t width,
                                           std::uint32_t height);

// The shadow raster (when given) and then the text raster (when given), both of the same raw size.
Result<std::vector<TextRaster>> build_text_raster(double x, double y, std::uint32_t pixel_width,
                                                  std::uint32_t pixel_height, std::string_view pixels,
                                                  std::string_view shadow_pixels, double shadow_x,
                                                  double shadow_y);

}  // namespace tovenix::marks
