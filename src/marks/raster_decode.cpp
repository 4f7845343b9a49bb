/*
 * Turns base64 text into RGBA pixels, either by decoding a PNG or by taking the bytes as raw rows.
 * The decoded bytes themselves choose the path: a PNG signature sends them to the PNG decoder, and
 * anything else has to match the given width and height exactly. Text records run their shadow and
 * text through the same path.
 */
#include "marks/raster_decode.h"

#include "base/base64.h"
#include "marks/mark_input.h"
#include "marks/png_decode.h"

namespace tovenix::marks {

std::optional<DecodedRaster> decode_raster(std::string_view text, std::uint32_t width,
                                           std::uint32_t height) {
  // Checked before decoding, so the text's length bounds what base64 decoding allocates.
  if (text.size() > kMaxRasterTextBytes) return std::nullopt;
  auto bytes = decode_base64(text);
  if (!bytes) return std::nullopt;
  if (has_png_signature(*bytes)) {
    auto png = decode_png_rgba(*bytes, kMaxRasterSide, kMaxRasterPixels);
    if (!png) return std::nullopt;
    return DecodedRaster{png->width, png->height, std::move(png->rgba)};
  }
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint64_t pixels = std::uint64_t{width} * height;  // far below 2^62 for 32-bit sides
  if (width > kMaxRasterSide || height > kMaxRasterSide || pixels > kMaxRasterPixels) return std::nullopt;
  // A 2 x 3 raster needs exactly 24 bytes; shorter or longer data is refused.
  if (bytes->size() != pixels * 4) return std::nullopt;
  return DecodedRaster{width, height, std::move(*bytes)};
}

Result<std::vector<TextRaster>> build_text_raster(double x, double y, std::uint32_t pixel_width,
                                                  std::uint32_t pixel_height, std::string_view pixels,
                                                  std::string_view shadow_pixels, double shadow_x,
                                                  double shadow_y) {
  // Two empty strings give an empty list, not an error; if either raster fails, neither is
  // returned.
  std::vector<TextRaster> out;
  if (!shadow_pixels.empty()) {
    auto shadow = decode_raster(shadow_pixels, pixel_width, pixel_height);
    if (!shadow) return fail("The text shadow raster did not come back in one piece.");
    out.push_back({std::move(shadow->rgba), shadow_x, shadow_y, shadow->width, shadow->height});
  }
  if (!pixels.empty()) {
    auto text = decode_raster(pixels, pixel_width, pixel_height);
    if (!text) return fail("The text raster did not come back in one piece.");
    out.push_back({std::move(text->rgba), x, y, text->width, text->height});
  }
  return out;
}

}  // namespace tovenix::marks
