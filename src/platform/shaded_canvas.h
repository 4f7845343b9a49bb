#pragma once
// A frozen screen as a window shows it beneath its page: opaque pixels under a black layer, in memory
// the window lends for its next backdrop (`WindowBackdrop::lend`). A screen read
// fills it in the same pass as its RGBA picture (`ScreenSource::read_shaded`), while each row is still
// in the cache, so the picture goes to the screen without a second pass over it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tovenix::platform {

struct ShadedCanvas {
  // `height` rows of `stride` bytes, each pixel a native-endian 32-bit word 0xFFRRGGBB: every colour
  // under the shade, a layer of `kShadeInk` at `shade_alpha` (see `shade_channel`).
  std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  std::uint32_t width = 0, height = 0;
  std::uint8_t shade_alpha = 0;
  // The window's mark of this loan, by which it knows the canvas given back as its own.
  std::uint64_t lease = 0;
  // Keeps the memory for as long as the canvas is held, whatever becomes of the window meanwhile.
  std::shared_ptr<void> keeper;
};

// The shade's colour (red, green, blue). The page dims the frozen screen outside the selection with this
// ink; the frame painted beneath the page before it takes over must look the same, or the whole screen
// would change its shade at that moment.
inline constexpr std::array<std::uint32_t, 3> kShadeInk{0x1c, 0x1c, 0x1e};

// What the shade adds to a channel before the division by 255: its ink at its alpha (255 - `keep`), and
// half of 255 for rounding.
constexpr std::uint32_t shade_offset(std::uint32_t ink, std::uint32_t keep) { return ink * (255u - keep) + 128u; }

// A colour byte under a layer of ink `ink` and alpha 255 - `keep`: (c * keep + ink * (255 - keep)) / 255,
// rounded to nearest (exact: the sum stays within 255 * 255).
constexpr std::uint32_t shade_channel(std::uint32_t c, std::uint32_t keep, std::uint32_t ink) {
  const std::uint32_t x = c * keep + shade_offset(ink, keep);
  return (x + (x >> 8)) >> 8;
}

// One opaque pixel of red, green and blue as the canvas holds it.
constexpr std::uint32_t shaded_rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t keep) {
  return 0xFF000000u | shade_channel(r, keep, kShadeInk[0]) << 16 | shade_channel(g, keep, kShadeInk[1]) << 8 |
         shade_channel(b, keep, kShadeInk[2]);
}

// One opaque RGBA pixel as the canvas holds it.
constexpr std::uint32_t shaded_word(const std::uint8_t* rgba, std::uint32_t keep) {
  return shaded_rgb(rgba[0], rgba[1], rgba[2], keep);
}

// Writes `rows` rows of tightly packed opaque RGBA, `width` pixels each, into the canvas from `first_row`
// on: the rule every reader that cannot shade as it reads follows.
inline void shade_rgba_rows(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t first_row, std::uint32_t rows,
                            const ShadedCanvas& canvas) {
  const std::uint32_t keep = 255u - canvas.shade_alpha;
  for (std::uint32_t y = 0; y < rows; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(canvas.pixels + canvas.stride * (first_row + y));
    const std::uint8_t* in = rgba + std::size_t{width} * 4 * y;
    for (std::uint32_t x = 0; x < width; ++x) out[x] = shaded_word(in + 4 * std::size_t{x}, keep);
  }
}

}  // namespace tovenix::platform
