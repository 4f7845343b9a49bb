#pragma once
// A frozen screen as a window shows it beneath its page: opaque pixels under a black layer, in memory
// the window shell lends for the window's next backdrop (`WebviewShell::lend_backdrop`). A screen read
// fills it in the same pass as its RGBA picture (`ScreenSource::read_shaded`), while each row is still
// in the cache, so the picture goes to the screen without a second pass over it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tovenix::platform {

struct ShadedCanvas {
  // `height` rows of `stride` bytes, each pixel a native-endian 32-bit word 0xFFRRGGBB: every colour
  // darkened by a black layer of `shade_alpha` (see `shade_channel`).
  std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  std::uint32_t width = 0, height = 0;
  std::uint8_t shade_alpha = 0;
  // The shell's mark of this loan, by which it knows the canvas given back as its own.
  std::uint64_t lease = 0;
  // Keeps the memory for as long as the canvas is held, whatever becomes of the window meanwhile.
  std::shared_ptr<void> keeper;
};

// A colour byte under a black layer of alpha 255 - `keep`: c * keep / 255, rounded to nearest.
constexpr std::uint32_t shade_channel(std::uint32_t c, std::uint32_t keep) {
  const std::uint32_t x = c * keep + 128;
  return (x + (x >> 8)) >> 8;
}

// One opaque RGBA pixel as the canvas holds it.
constexpr std::uint32_t shaded_word(const std::uint8_t* rgba, std::uint32_t keep) {
  return 0xFF000000u | shade_channel(rgba[0], keep) << 16 | shade_channel(rgba[1], keep) << 8 |
         shade_channel(rgba[2], keep);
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
