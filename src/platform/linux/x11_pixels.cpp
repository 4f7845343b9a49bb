#include "platform/linux/x11_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstring>
#include <string>

namespace tovenix::platform::linux {
namespace {

std::string unsupported(int depth, int bits_per_pixel) {
  return "Unsupported screen pixel format: depth " + std::to_string(depth) + ", " + std::to_string(bits_per_pixel) +
         " bits per pixel";
}

// The shift of a mask that covers exactly one byte of the word, or -1.
int byte_shift(std::uint32_t mask) {
  for (int shift = 0; shift <= 24; shift += 8) {
    if (mask == (0xFFu << shift)) return shift;
  }
  return -1;
}

std::uint32_t load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

Result<PixelLayout> layout_from_masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue, int bits_per_pixel,
                                      bool swapped) {
  const int r = byte_shift(red), g = byte_shift(green), b = byte_shift(blue);
  if (bits_per_pixel != 32 || r < 0 || g < 0 || b < 0 || r == g || g == b || r == b) {
    return fail("pixels of " + std::to_string(bits_per_pixel) + " bits without byte channels");
  }
  return PixelLayout{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b),
                     swapped};
}

Result<PixelLayout> root_pixel_layout(::Display* display) {
  const int screen = DefaultScreen(display);
  const int depth = DefaultDepth(display, screen);
  const Visual* visual = DefaultVisual(display, screen);
  int bits_per_pixel = 0;
  int count = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == depth) bits_per_pixel = formats[i].bits_per_pixel;
    }
    XFree(formats);
  }
  const bool server_lsb = ImageByteOrder(display) == LSBFirst;
  const bool swapped = server_lsb != (std::endian::native == std::endian::little);
  if (depth < 24 || visual->c_class != TrueColor) return fail(unsupported(depth, bits_per_pixel));
  auto layout =
      layout_from_masks(static_cast<std::uint32_t>(visual->red_mask), static_cast<std::uint32_t>(visual->green_mask),
                        static_cast<std::uint32_t>(visual->blue_mask), bits_per_pixel, swapped);
  if (!layout) return fail(unsupported(depth, bits_per_pixel));
  return layout;
}

void server_row_to_rgba(const PixelLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  // The usual screen: blue, green, red, unused in memory. Converted in blocks of a fixed size through
  // local arrays, a form the compiler turns into vector code also at -O2; this runs on every frame.
  constexpr bool little = std::endian::native == std::endian::little;
  std::uint32_t i = 0;
  if (little && !layout.swapped && layout.red_shift == 16 && layout.green_shift == 8 && layout.blue_shift == 0) {
    constexpr std::uint32_t kBlock = 16;
    for (; i + kBlock <= count; i += kBlock) {
      std::uint32_t words[kBlock];
      std::memcpy(words, src + 4 * std::size_t{i}, sizeof words);
      for (std::uint32_t& v : words) v = 0xFF000000u | ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16);
      std::memcpy(dst + 4 * std::size_t{i}, words, sizeof words);
    }
  }
  for (; i < count; ++i) {
    std::uint32_t v = load(src + 4 * std::size_t{i});
    if (layout.swapped) v = __builtin_bswap32(v);
    std::uint8_t* out = dst + 4 * std::size_t{i};
    out[0] = static_cast<std::uint8_t>(v >> layout.red_shift);
    out[1] = static_cast<std::uint8_t>(v >> layout.green_shift);
    out[2] = static_cast<std::uint8_t>(v >> layout.blue_shift);
    out[3] = 255;
  }
}

}  // namespace tovenix::platform::linux
