// The export's colour conversion. Every exported frame passes through it, so the rows are done sixteen
// pixels at a time with SSE2 (present on every x86-64 processor) in 16-bit lanes, which hold every
// intermediate of the integer formulas exactly; the columns past the last whole group of sixteen, and
// the repeated edge of an odd width, take the same formulas one 2 x 2 block at a time.

#include <emmintrin.h>

#include <algorithm>

#include "record/webm/webm_media.h"

namespace tovenix::record {
namespace {

std::uint8_t clamp_byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

std::uint8_t luma(const std::uint8_t* p) {
  return static_cast<std::uint8_t>(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
}

// Where one output row pair reads from and writes to.
struct RowPair {
  const std::uint8_t* top;  // source rows; `bottom` equals `top` for the repeated last row
  const std::uint8_t* bottom;
  std::uint8_t* y_top;
  std::uint8_t* y_bottom;
  std::uint8_t* u;
  std::uint8_t* v;
};

// The 2 x 2 block at even output column `x`, reading source columns clamped to `width`.
void convert_block(const RowPair& rows, std::uint32_t width, std::uint32_t x) {
  const std::uint32_t left = std::min(x, width - 1), right = std::min(x + 1, width - 1);
  const std::uint8_t* p[4] = {rows.top + left * 4, rows.top + right * 4, rows.bottom + left * 4,
                              rows.bottom + right * 4};
  rows.y_top[x] = luma(p[0]);
  rows.y_top[x + 1] = luma(p[1]);
  rows.y_bottom[x] = luma(p[2]);
  rows.y_bottom[x + 1] = luma(p[3]);
  const int r = (p[0][0] + p[1][0] + p[2][0] + p[3][0]) / 4;
  const int g = (p[0][1] + p[1][1] + p[2][1] + p[3][1]) / 4;
  const int b = (p[0][2] + p[1][2] + p[2][2] + p[3][2]) / 4;
  rows.u[x / 2] = clamp_byte(((112 * b - 38 * r - 74 * g + 128) >> 8) + 128);
  rows.v[x / 2] = clamp_byte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// Eight pixels' red, green and blue as 16-bit lanes, from two registers of four RGBA pixels.
struct Channels {
  __m128i r, g, b;
};

Channels split(const std::uint8_t* rgba) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16));
  const __m128i byte = _mm_set1_epi32(0xFF);
  const auto channel = [&](int shift) {
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, shift), byte),
                           _mm_and_si128(_mm_srli_epi32(hi, shift), byte));
  };
  return {channel(0), channel(8), channel(16)};
}

__m128i times(__m128i lanes, short factor) { return _mm_mullo_epi16(lanes, _mm_set1_epi16(factor)); }

// 66 R + 129 G + 25 B + 128 is at most 56,228: it wraps no unsigned 16-bit lane, so a logical shift
// gives the formula's value.
__m128i luma8(const Channels& c) {
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(times(c.r, 66), times(c.g, 129)),
                                    _mm_add_epi16(times(c.b, 25), _mm_set1_epi16(128)));
  return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// The integer average of each 2 x 2 block of one channel over sixteen columns: eight 16-bit lanes.
__m128i block_average(__m128i top_lo, __m128i bottom_lo, __m128i top_hi, __m128i bottom_hi) {
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i lo = _mm_madd_epi16(_mm_add_epi16(top_lo, bottom_lo), ones);
  const __m128i hi = _mm_madd_epi16(_mm_add_epi16(top_hi, bottom_hi), ones);
  return _mm_srli_epi16(_mm_packs_epi32(lo, hi), 2);
}

// ((k1 a - k2 b - k3 c + 128) >> 8) + 128 for averages a, b, c with k1 + k2 + k3 = 224 and k1 = 112:
// every partial sum in this order lies within -28,432 .. 28,688, inside a signed 16-bit lane.
__m128i colour8(__m128i a, short k1, __m128i b, short k2, __m128i c, short k3) {
  __m128i sum = _mm_add_epi16(times(a, k1), _mm_set1_epi16(128));
  sum = _mm_sub_epi16(_mm_sub_epi16(sum, times(b, k2)), times(c, k3));
  return _mm_add_epi16(_mm_srai_epi16(sum, 8), _mm_set1_epi16(128));
}

void store16(std::uint8_t* to, __m128i lo, __m128i hi) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(lo, hi));
}

void store8(std::uint8_t* to, __m128i lanes) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(lanes, lanes));
}

// Sixteen source columns from `x` (all inside the picture).
void convert_sixteen(const RowPair& rows, std::uint32_t x) {
  const Channels t0 = split(rows.top + x * 4), t1 = split(rows.top + x * 4 + 32);
  const Channels b0 = split(rows.bottom + x * 4), b1 = split(rows.bottom + x * 4 + 32);
  store16(rows.y_top + x, luma8(t0), luma8(t1));
  store16(rows.y_bottom + x, luma8(b0), luma8(b1));
  const __m128i r = block_average(t0.r, b0.r, t1.r, b1.r);
  const __m128i g = block_average(t0.g, b0.g, t1.g, b1.g);
  const __m128i b = block_average(t0.b, b0.b, t1.b, b1.b);
  store8(rows.u + x / 2, colour8(b, 112, r, 38, g, 74));
  store8(rows.v + x / 2, colour8(r, 112, g, 94, b, 18));
}

void convert_row_pair(const RowPair& rows, std::uint32_t width, std::uint32_t even_width) {
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) convert_sixteen(rows, x);
  for (; x < even_width; x += 2) convert_block(rows, width, x);
}

}  // namespace

Result<I420Frame> rgba_to_i420(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return fail("The recording lost its picture.");
  I420Frame out;
  out.width = width + (width % 2);
  out.height = height + (height % 2);
  const std::size_t w2 = out.width, h2 = out.height;
  out.y.resize(w2 * h2);
  out.u.resize((w2 / 2) * (h2 / 2));
  out.v.resize(out.u.size());
  for (std::size_t y = 0; y < h2; y += 2) {
    const std::uint8_t* top = rgba.data() + y * width * 4;
    const std::uint8_t* bottom = rgba.data() + std::min<std::size_t>(y + 1, height - 1) * width * 4;
    const RowPair rows{top,
                       bottom,
                       out.y.data() + y * w2,
                       out.y.data() + (y + 1) * w2,
                       out.u.data() + (y / 2) * (w2 / 2),
                       out.v.data() + (y / 2) * (w2 / 2)};
    convert_row_pair(rows, width, out.width);
  }
  return out;
}

}  // namespace tovenix::record
