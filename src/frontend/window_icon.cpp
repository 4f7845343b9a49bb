/*
 * Produces a square RGBA window icon from the embedded page files. The loader takes the first path
 * that matches the icon's prefix and suffix, decodes it through libpng and returns it as is when
 * it already has the wanted side; otherwise it is resampled. A matching file that cannot be
 * fetched or decoded ends the search with no icon, without trying later paths.
 */
#include "frontend/window_icon.h"

#include <png.h>

#include <cstdint>
#include <string>
#include <utility>

namespace tovenix::frontend {
namespace {

constexpr std::uint32_t kMaxIconSide = 4096;

// The source span [begin, end) that target index `i` of `count` covers in `source` pixels; never empty.
std::pair<int, int> source_span(int i, int count, int source) {
  // The product is taken in 64 bits before dividing. Each span ends where the next begins, so
  // shrinking skips no pixel: 8 pixels onto 3 gives [0,2), [2,5), [5,8).
  const auto begin = static_cast<int>(static_cast<std::int64_t>(i) * source / count);
  auto end = static_cast<int>(static_cast<std::int64_t>(i + 1) * source / count);
  // When enlarging, a span can round to nothing: 2 pixels onto 4 gives [0,0) for index 0, widened
  // here to [0,1). The caller divides by the pixel count, so it must not be zero.
  if (end <= begin) end = begin + 1;
  return {begin, end};
}

}  // namespace

std::optional<platform::RgbaImage> decode_png_rgba(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // Checked before the pixel buffer is sized from these dimensions.
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Must be set before PNG_IMAGE_SIZE, which derives the buffer's size from the format.
  image.format = PNG_FORMAT_RGBA;
  platform::RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

platform::RgbaImage scale_rgba(const platform::RgbaImage& image, int width, int height) {
  if (width < 1 || height < 1) return {};
  platform::RgbaImage out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                          std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0)};
  // An empty source yields a fully transparent image of the requested size.
  if (image.width < 1 || image.height < 1) return out;
  for (int y = 0; y < height; ++y) {
    const auto [top, bottom] = source_span(y, height, image.height);
    for (int x = 0; x < width; ++x) {
      const auto [left, right] = source_span(x, width, image.width);
      std::uint64_t red = 0, green = 0, blue = 0, alpha = 0, count = 0;
      for (int sy = top; sy < bottom; ++sy) {
        for (int sx = left; sx < right; ++sx) {
          const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
          red += std::uint64_t{p[0]} * p[3];
          green += std::uint64_t{p[1]} * p[3];
          blue += std::uint64_t{p[2]} * p[3];
          alpha += p[3];
          ++count;
        }
      }
      std::uint8_t* q = &out.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      // Dividing by the alpha sum undoes the weighting, with half added to round. Opaque red
      // beside a clear pixel gives 65025 / 255 = 255 red at alpha 128. With no alpha the colour
      // stays zero.
      if (alpha > 0) {
        q[0] = static_cast<std::uint8_t>((red + alpha / 2) / alpha);
        q[1] = static_cast<std::uint8_t>((green + alpha / 2) / alpha);
        q[2] = static_cast<std::uint8_t>((blue + alpha / 2) / alpha);
      }
      q[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
    }
  }
  return out;
}

std::optional<platform::RgbaImage> load_default_window_icon(const EmbeddedAssets& assets, int metric) {
  const int side = metric < 1 ? kLargeIconSize : metric;
  for (std::string_view path : assets.paths()) {
    if (!path.starts_with("/assets/app-icon-") || !path.ends_with(".png")) continue;
    auto bytes = assets.get(path);
    if (!bytes) return std::nullopt;
    auto decoded = decode_png_rgba(*bytes);
    if (!decoded) return std::nullopt;
    if (decoded->width == static_cast<std::uint32_t>(side) && decoded->height == static_cast<std::uint32_t>(side))
      return decoded;
    return scale_rgba(*decoded, side, side);
  }
  return std::nullopt;
}

}  // namespace tovenix::frontend
