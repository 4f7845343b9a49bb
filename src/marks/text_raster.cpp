#include "marks/text_raster.h"

#include <algorithm>
#include <limits>

namespace tovenix::marks {

void composite_raster(const Canvas& picture, std::span<const std::uint8_t> raster, std::int64_t x,
                      std::int64_t y, std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kI32Max = std::numeric_limits<std::int32_t>::max();
  if (width == 0 || height == 0 || width > kI32Max || height > kI32Max) return;
  if (raster.size() != std::uint64_t{width} * height * 4) return;
  // The raster rows and columns that land inside the frame.
  const std::int64_t c0 = std::max<std::int64_t>(0, -x), c1 = std::min<std::int64_t>(width, picture.width - x);
  const std::int64_t r0 = std::max<std::int64_t>(0, -y), r1 = std::min<std::int64_t>(height, picture.height - y);
  for (std::int64_t r = r0; r < r1; ++r) {
    const std::uint8_t* src = raster.data() + (static_cast<std::size_t>(r) * width + c0) * 4;
    std::uint8_t* dst = picture.at(x + c0, y + r);
    for (std::int64_t c = c0; c < c1; ++c, src += 4, dst += 4) {
      if (dst[3] == 0) {
        std::copy_n(src, 4, dst);
        continue;
      }
      // round(d (1 - t) + s t) with t = alpha / 255, in integers (see detail::mix255).
      for (int k = 0; k < 3; ++k) dst[k] = detail::mix255(dst[k], src[k], src[3]);
      dst[3] = 255;
    }
  }
}

void draw_text(const Canvas& picture, const TextMark& text) {
  composite_raster(picture, text.pixels, text.x, text.y, text.width, text.height);
}

}  // namespace tovenix::marks
