#include "platform/linux/x11_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/shaded_canvas.h"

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
__attribute__((target("avx2"))) __m256i bgrx_to_rgba_wide(__m256i v) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                         10, 9, 8, 11, 14, 13, 12, 15);
  return _mm256_or_si256(_mm256_shuffle_epi8(v, order), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

template <bool kStreamed>
__attribute__((target("avx2"))) void bgrx_run_wide(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  std::uint32_t i = kStreamed ? convert_up_to_line(src, dst, count) : 0;
  const std::uint32_t first = i;
  for (; i + 8 <= count; i += 8) {
    if (kStreamed && (i - first) % 16 == 0) fetch_ahead(src + 4 * std::size_t{i});
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * std::size_t{i}));
    const __m256i rgba = bgrx_to_rgba_wide(words);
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

// ---- conversion with a shaded copy ----

// One blue-green-red-unused pixel as the shaded copy holds it.
std::uint32_t shaded_bgrx(const std::uint8_t* src, std::uint32_t keep) {
  const std::uint32_t v = load(src);
  return platform::shaded_rgb((v >> 16) & 0xFFu, (v >> 8) & 0xFFu, v & 0xFFu, keep);
}

// `platform::shade_offset` for each 16-bit lane of two blue-green-red-unused pixels.
__m128i shade_offsets(std::uint32_t keep) {
  const auto lane = [keep](std::uint32_t ink) { return static_cast<short>(platform::shade_offset(ink, keep)); };
  const short blue = lane(platform::kShadeInk[2]), green = lane(platform::kShadeInk[1]), red = lane(platform::kShadeInk[0]);
  return _mm_set_epi16(128, red, green, blue, 128, red, green, blue);
}

// Four blue-green-red-unused words shaded, in the same order, alpha set: each byte widened to 16 bits,
// times keep, plus its lane's offset (`shade_offsets`), rounded as `platform::shade_channel` (the sum
// stays within 16 bits), and narrowed again.
__m128i shade_bgrx(__m128i v, __m128i keep, __m128i offsets) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), keep), offsets);
  __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), keep), offsets);
  low = _mm_srli_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), 8);
  high = _mm_srli_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), 8);
  return _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

__attribute__((target("avx2"))) __m256i shade_bgrx_wide(__m256i v, __m256i keep, __m256i offsets) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), keep), offsets);
  __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), keep), offsets);
  low = _mm256_srli_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), 8);
  high = _mm256_srli_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(high, 8)), 8);
  return _mm256_or_si256(_mm256_packus_epi16(low, high), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// One pixel both ways, for the ends of a row that whole blocks do not reach.
void bgrx_pixel_both(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* shaded, std::uint32_t keep) {
  pixel_to_rgba(kBgrx, src, dst);
  const std::uint32_t word = shaded_bgrx(src, keep);
  std::memcpy(shaded, &word, 4);
}

// As convert_up_to_line, each pixel both ways.
std::uint32_t both_up_to_line(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* shaded, std::uint32_t count,
                              std::uint32_t keep) {
  std::uint32_t i = 0;
  for (; i < count && reinterpret_cast<std::uintptr_t>(dst + 4 * std::size_t{i}) % 64 != 0; ++i) {
    bgrx_pixel_both(src + 4 * std::size_t{i}, dst + 4 * std::size_t{i}, shaded + 4 * std::size_t{i}, keep);
  }
  return i;
}

// A row of blue-green-red-unused pixels into RGBA at `dst` and shaded at `shaded`, four at a time with
// `convert`. Both writes skip the cache; the shaded one only where its blocks line up as the streamed
// writes need, which they do whenever a row of the copy starts where a row of the picture does within
// a line of the cache (the screen's widths).
template <typename Convert>
__attribute__((always_inline)) inline void bgrx_blocks_both(const std::uint8_t* src, std::uint8_t* dst,
                                                            std::uint8_t* shaded, std::uint32_t count,
                                                            std::uint32_t keep, Convert convert) {
  std::uint32_t i = both_up_to_line(src, dst, shaded, count, keep);
  const bool shaded_lines_up = reinterpret_cast<std::uintptr_t>(shaded + 4 * std::size_t{i}) % 16 == 0;
  const __m128i keep16 = _mm_set1_epi16(static_cast<short>(keep));
  const __m128i offsets = shade_offsets(keep);
  const std::uint32_t first = i;
  for (; i + 4 <= count; i += 4) {
    if ((i - first) % 16 == 0) fetch_ahead(src + 4 * std::size_t{i});
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * std::size_t{i}));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 4 * std::size_t{i}), convert(words));
    auto* out = reinterpret_cast<__m128i*>(shaded + 4 * std::size_t{i});
    if (shaded_lines_up) {
      _mm_stream_si128(out, shade_bgrx(words, keep16, offsets));
    } else {
      _mm_storeu_si128(out, shade_bgrx(words, keep16, offsets));
    }
  }
  for (; i < count; ++i) {
    bgrx_pixel_both(src + 4 * std::size_t{i}, dst + 4 * std::size_t{i}, shaded + 4 * std::size_t{i}, keep);
  }
}

void bgrx_both_plain(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* shaded, std::uint32_t count,
                     std::uint32_t keep) {
  bgrx_blocks_both(src, dst, shaded, count, keep, bgrx_to_rgba);
}

__attribute__((target("ssse3"))) void bgrx_both_shuffled(const std::uint8_t* src, std::uint8_t* dst,
                                                         std::uint8_t* shaded, std::uint32_t count,
                                                         std::uint32_t keep) {
  bgrx_blocks_both(src, dst, shaded, count, keep,
                   [](__m128i v) __attribute__((target("ssse3"))) { return bgrx_to_rgba_shuffled(v); });
}

// Eight at a time with the wide instructions.
__attribute__((target("avx2"))) void bgrx_both_wide(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* shaded,
                                                    std::uint32_t count, std::uint32_t keep) {
  const __m256i keep16 = _mm256_set1_epi16(static_cast<short>(keep));
  const __m256i offsets = _mm256_broadcastsi128_si256(shade_offsets(keep));
  std::uint32_t i = both_up_to_line(src, dst, shaded, count, keep);
  const bool shaded_lines_up = reinterpret_cast<std::uintptr_t>(shaded + 4 * std::size_t{i}) % 32 == 0;
  const std::uint32_t first = i;
  for (; i + 8 <= count; i += 8) {
    if ((i - first) % 16 == 0) fetch_ahead(src + 4 * std::size_t{i});
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * std::size_t{i}));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + 4 * std::size_t{i}),
                        bgrx_to_rgba_wide(words));
    auto* out = reinterpret_cast<__m256i*>(shaded + 4 * std::size_t{i});
    if (shaded_lines_up) {
      _mm256_stream_si256(out, shade_bgrx_wide(words, keep16, offsets));
    } else {
      _mm256_storeu_si256(out, shade_bgrx_wide(words, keep16, offsets));
    }
  }
  for (; i < count; ++i) {
    bgrx_pixel_both(src + 4 * std::size_t{i}, dst + 4 * std::size_t{i}, shaded + 4 * std::size_t{i}, keep);
  }
}

void bgrx_both(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* shaded, std::uint32_t count,
               std::uint32_t keep, BgrxKernel kernel) {
  switch (kernel) {
    case BgrxKernel::Wide:
      bgrx_both_wide(src, dst, shaded, count, keep);
      break;
    case BgrxKernel::Shuffle:
      bgrx_both_shuffled(src, dst, shaded, count, keep);
      break;
    case BgrxKernel::Shifts:
      bgrx_both_plain(src, dst, shaded, count, keep);
      break;
  }
}

// Any other layout: pixel by pixel, the shaded copy made from the RGBA just written.
void any_run_both(const PixelLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* shaded,
                  std::uint32_t count, std::uint32_t keep) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* out = dst + 4 * std::size_t{i};
    pixel_to_rgba(layout, src + 4 * std::size_t{i}, out);
    const std::uint32_t word = platform::shaded_word(out, keep);
    std::memcpy(shaded + 4 * std::size_t{i}, &word, 4);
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

void server_rows_to_rgba_and_shaded_streamed(const PixelLayout& layout, const std::uint8_t* src, std::size_t stride,
                                             std::uint8_t* dst, std::uint32_t width, std::uint32_t rows,
                                             const ShadedRows& shaded, BgrxKernel kernel) {
  const std::size_t row_bytes = std::size_t{width} * 4;
  const bool bgrx = is_bgrx(layout);
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::uint8_t* from = src + stride * row;
    std::uint8_t* to = dst + row_bytes * row;
    std::uint8_t* dark = shaded.pixels + shaded.stride * row;
    if (bgrx) {
      bgrx_both(from, to, dark, width, shaded.keep, kernel);
    } else {
      any_run_both(layout, from, to, dark, width, shaded.keep);
    }
  }
  _mm_sfence();
}

}  // namespace tovenix::platform::linux
