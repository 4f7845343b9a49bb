#include "platform/linux/x11_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <immintrin.h>

#include <bit>
#include <cstddef>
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

// The usual screen: blue, green, red, unused in memory.
bool is_bgrx(const PixelLayout& layout) {
  return std::endian::native == std::endian::little && !layout.swapped && layout.red_shift == 16 &&
         layout.green_shift == 8 && layout.blue_shift == 0;
}

// One server pixel of any layout as RGBA bytes.
void pixel_to_rgba(const PixelLayout& layout, const std::uint8_t* src, std::uint8_t* out) {
  std::uint32_t v = load(src);
  if (layout.swapped) v = __builtin_bswap32(v);
  out[0] = static_cast<std::uint8_t>(v >> layout.red_shift);
  out[1] = static_cast<std::uint8_t>(v >> layout.green_shift);
  out[2] = static_cast<std::uint8_t>(v >> layout.blue_shift);
  out[3] = 255;
}

void any_run(const PixelLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) pixel_to_rgba(layout, src + 4 * std::size_t{i}, dst + 4 * std::size_t{i});
}

// Four blue-green-red-unused words as four RGBA words: red and blue trade places, alpha is set.
__m128i bgrx_to_rgba(__m128i v) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i green = _mm_set1_epi32(0xFF00);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i red = _mm_and_si128(_mm_srli_epi32(v, 16), low);
  const __m128i blue = _mm_slli_epi32(_mm_and_si128(v, low), 16);
  return _mm_or_si128(_mm_or_si128(red, _mm_and_si128(v, green)), _mm_or_si128(blue, alpha));
}

// The same with one byte shuffle, which processors from the last twenty years have: fewer steps per
// block, so the conversion keeps up with the memory it writes.
__attribute__((target("ssse3"))) __m128i bgrx_to_rgba_shuffled(__m128i v) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm_or_si128(_mm_shuffle_epi8(v, order), alpha);
}

constexpr PixelLayout kBgrx{};
// How far ahead of the conversion streamed runs ask for the server's pixels, in bytes: 32 lines of the
// cache.
constexpr std::size_t kAhead = 2048;

// Converts the pixels before the first whole line of the cache at `dst` one by one, and says how many
// that was. Streamed writes need whole aligned blocks, and go out to memory fastest in whole lines: a
// line written in parts may leave the processor a part at a time.
std::uint32_t convert_up_to_line(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  std::uint32_t i = 0;
  for (; i < count && reinterpret_cast<std::uintptr_t>(dst + 4 * std::size_t{i}) % 64 != 0; ++i) {
    pixel_to_rgba(kBgrx, src + 4 * std::size_t{i}, dst + 4 * std::size_t{i});
  }
  return i;
}

// A frame the server has just written may sit in another core's cache, slow to fetch line by line as
// the loads come to it; asking for each line well ahead keeps the fetches under way.
void fetch_ahead(const std::uint8_t* src) { _mm_prefetch(reinterpret_cast<const char*>(src) + kAhead, _MM_HINT_T0); }

// Converts a run of blue-green-red-unused pixels four at a time with `convert`.
template <bool kStreamed, typename Convert>
__attribute__((always_inline)) inline void bgrx_blocks(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count,
                                                       Convert convert) {
  std::uint32_t i = kStreamed ? convert_up_to_line(src, dst, count) : 0;
  const std::uint32_t first = i;
  for (; i + 4 <= count; i += 4) {
    if (kStreamed && (i - first) % 16 == 0) fetch_ahead(src + 4 * std::size_t{i});
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * std::size_t{i}));
    auto* out = reinterpret_cast<__m128i*>(dst + 4 * std::size_t{i});
    if constexpr (kStreamed) {
      _mm_stream_si128(out, convert(words));
    } else {
      _mm_storeu_si128(out, convert(words));
    }
  }
  for (; i < count; ++i) pixel_to_rgba(kBgrx, src + 4 * std::size_t{i}, dst + 4 * std::size_t{i});
}

template <bool kStreamed>
void bgrx_run_plain(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  bgrx_blocks<kStreamed>(src, dst, count, bgrx_to_rgba);
}

template <bool kStreamed>
__attribute__((target("ssse3"))) void bgrx_run_shuffled(const std::uint8_t* src, std::uint8_t* dst,
                                                        std::uint32_t count) {
  bgrx_blocks<kStreamed>(src, dst, count, [](__m128i v) __attribute__((target("ssse3"))) {
    return bgrx_to_rgba_shuffled(v);
  });
}

// Eight pixels at a time with the wide shuffle: half the steps again, and each streamed write is half
// a line of the cache rather than a quarter.
template <bool kStreamed>
__attribute__((target("avx2"))) void bgrx_run_wide(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                         10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::uint32_t i = kStreamed ? convert_up_to_line(src, dst, count) : 0;
  const std::uint32_t first = i;
  for (; i + 8 <= count; i += 8) {
    if (kStreamed && (i - first) % 16 == 0) fetch_ahead(src + 4 * std::size_t{i});
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * std::size_t{i}));
    const __m256i rgba = _mm256_or_si256(_mm256_shuffle_epi8(words, order), alpha);
    auto* out = reinterpret_cast<__m256i*>(dst + 4 * std::size_t{i});
    if constexpr (kStreamed) {
      _mm256_stream_si256(out, rgba);
    } else {
      _mm256_storeu_si256(out, rgba);
    }
  }
  for (; i < count; ++i) pixel_to_rgba(kBgrx, src + 4 * std::size_t{i}, dst + 4 * std::size_t{i});
}

template <bool kStreamed>
void bgrx_run(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count, BgrxKernel kernel) {
  switch (kernel) {
    case BgrxKernel::Wide:
      bgrx_run_wide<kStreamed>(src, dst, count);
      break;
    case BgrxKernel::Shuffle:
      bgrx_run_shuffled<kStreamed>(src, dst, count);
      break;
    case BgrxKernel::Shifts:
      bgrx_run_plain<kStreamed>(src, dst, count);
      break;
  }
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

BgrxKernel fastest_bgrx_kernel() {
  // Every 64-bit processor has the shifts and masks; the shuffle came a little later, the wide one later
  // still.
  static const BgrxKernel kernel = __builtin_cpu_supports("avx2")    ? BgrxKernel::Wide
                                   : __builtin_cpu_supports("ssse3") ? BgrxKernel::Shuffle
                                                                     : BgrxKernel::Shifts;
  return kernel;
}

void server_row_to_rgba(const PixelLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count,
                        BgrxKernel kernel) {
  if (is_bgrx(layout)) {
    bgrx_run<false>(src, dst, count, kernel);
  } else {
    any_run(layout, src, dst, count);
  }
}

void server_rows_to_rgba_streamed(const PixelLayout& layout, const std::uint8_t* src, std::size_t stride,
                                  std::uint8_t* dst, std::uint32_t width, std::uint32_t rows, BgrxKernel kernel) {
  const std::size_t row_bytes = std::size_t{width} * 4;
  const bool bgrx = is_bgrx(layout);
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::uint8_t* from = src + stride * row;
    std::uint8_t* to = dst + row_bytes * row;
    if (bgrx) {
      bgrx_run<true>(from, to, width, kernel);
    } else {
      any_run(layout, from, to, width);
    }
  }
  // Streamed writes are ordered with no other memory access until this fence.
  _mm_sfence();
}

}  // namespace tovenix::platform::linux
