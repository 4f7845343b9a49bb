#include "record/yuv_convert.h"

#include <emmintrin.h>

namespace tovenix::record {
namespace {

// BT.709 with the studio-range scale folded in (219 / 255 for luma, 224 / 255 for colour), as integers
// scaled by 2^14. Luma: Y = 16 + 0.18259 R + 0.61423 G + 0.06201 B; colour:
// U = 128 - 0.10064 R - 0.33857 G + 0.43922 B, V = 128 + 0.43922 R - 0.39894 G - 0.04027 B.
constexpr int kShift = 14;
constexpr int kYR = 2992, kYG = 10063, kYB = 1016;
constexpr int kUR = -1649, kUG = -5547, kUB = 7196;
constexpr int kVR = 7196, kVG = -6536, kVB = -660;
// Offsets with the rounding half of the last step. Colour works on sums of four pixels: two more bits.
constexpr int kYOffset = (16 << kShift) + (1 << (kShift - 1));
constexpr int kCOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

std::uint8_t luma(const std::uint8_t* p) { return clamp_byte((kYR * p[0] + kYG * p[1] + kYB * p[2] + kYOffset) >> kShift); }

// One 2 x 2 block the plain way: the rows' first pixels at `a` and `b`.
void block(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* u,
           std::uint8_t* v) {
  y0[0] = luma(a);
  y0[1] = luma(a + 4);
  y1[0] = luma(b);
  y1[1] = luma(b + 4);
  const int r = a[0] + a[4] + b[0] + b[4], g = a[1] + a[5] + b[1] + b[5], bl = a[2] + a[6] + b[2] + b[6];
  *u = clamp_byte((kUR * r + kUG * g + kUB * bl + kCOffset) >> (kShift + 2));
  *v = clamp_byte((kVR * r + kVG * g + kVB * bl + kCOffset) >> (kShift + 2));
}

// The sum of each pair of neighbouring 32-bit lanes of `lo` then of `hi`: four values.
__m128i pair_sums(__m128i lo, __m128i hi) {
  const __m128 a = _mm_castsi128_ps(lo), b = _mm_castsi128_ps(hi);
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
}

// The luma of eight pixels (two registers of four RGBA pixels) as eight bytes in the low half.
__m128i luma8(__m128i p0, __m128i p1, __m128i coefficients) {
  const __m128i zero = _mm_setzero_si128(), offset = _mm_set1_epi32(kYOffset);
  const auto four = [&](__m128i p) {
    const __m128i sums = pair_sums(_mm_madd_epi16(_mm_unpacklo_epi8(p, zero), coefficients),
                                   _mm_madd_epi16(_mm_unpackhi_epi8(p, zero), coefficients));
    return _mm_srai_epi32(_mm_add_epi32(sums, offset), kShift);
  };
  const __m128i words = _mm_packs_epi32(four(p0), four(p1));
  return _mm_packus_epi16(words, words);
}

// The RGBA sums of the 2 x 2 blocks of four pixels of two rows (`a` above `b`): two blocks, 16-bit.
__m128i block_sums(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i left = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i right = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  const __m128i left_pair = _mm_add_epi16(left, _mm_srli_si128(left, 8));
  const __m128i right_pair = _mm_add_epi16(right, _mm_srli_si128(right, 8));
  return _mm_unpacklo_epi64(left_pair, right_pair);
}

// One colour plane's four samples from the sums of four blocks, as four bytes.
int colour4(__m128i sums01, __m128i sums23, __m128i coefficients) {
  const __m128i values = pair_sums(_mm_madd_epi16(sums01, coefficients), _mm_madd_epi16(sums23, coefficients));
  const __m128i shifted = _mm_srai_epi32(_mm_add_epi32(values, _mm_set1_epi32(kCOffset)), kShift + 2);
  const __m128i words = _mm_packs_epi32(shifted, shifted);
  return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

__m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store8(std::uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
void store4(std::uint8_t* p, int v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(static_cast<unsigned>(v) >> (8 * i));
}

void row_pair(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width, std::uint8_t* y0, std::uint8_t* y1,
              std::uint8_t* u, std::uint8_t* v) {
  const __m128i ky = _mm_setr_epi16(kYR, kYG, kYB, 0, kYR, kYG, kYB, 0);
  const __m128i ku = _mm_setr_epi16(kUR, kUG, kUB, 0, kUR, kUG, kUB, 0);
  const __m128i kv = _mm_setr_epi16(kVR, kVG, kVB, 0, kVR, kVG, kVB, 0);
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i a0 = load(a + 4 * x), a1 = load(a + 4 * x + 16);
    const __m128i b0 = load(b + 4 * x), b1 = load(b + 4 * x + 16);
    store8(y0 + x, luma8(a0, a1, ky));
    store8(y1 + x, luma8(b0, b1, ky));
    const __m128i s01 = block_sums(a0, b0), s23 = block_sums(a1, b1);
    store4(u + x / 2, colour4(s01, s23, ku));
    store4(v + x / 2, colour4(s01, s23, kv));
  }
  for (; x + 2 <= width; x += 2) block(a + 4 * x, b + 4 * x, y0 + x, y1 + x, u + x / 2, v + x / 2);
}

}  // namespace

void rgba_to_yuv420(const std::uint8_t* rgba, std::ptrdiff_t rgba_stride, std::uint32_t width, std::uint32_t height,
                    const YuvPlanes& out) {
  for (std::uint32_t y = 0; y + 2 <= height; y += 2) {
    const std::uint8_t* a = rgba + static_cast<std::ptrdiff_t>(y) * rgba_stride;
    row_pair(a, a + rgba_stride, width, out.y + static_cast<std::ptrdiff_t>(y) * out.y_stride,
             out.y + static_cast<std::ptrdiff_t>(y + 1) * out.y_stride, out.u + static_cast<std::ptrdiff_t>(y / 2) * out.u_stride,
             out.v + static_cast<std::ptrdiff_t>(y / 2) * out.v_stride);
  }
}

}  // namespace tovenix::record
