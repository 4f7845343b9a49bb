// The export's colour conversion. Every exported frame passes through it, so the rows are done in
// 16-bit lanes, which hold every intermediate of the integer formulas exactly: thirty-two pixels at a
// time with AVX2 where the processor has it, sixteen with SSE2 (present on every x86-64 processor). The
// columns past the last whole group, and the repeated edge of an odd width, take the same formulas one
// 2 x 2 block at a time.

#include <immintrin.h>

#include <algorithm>

#include "record/webm/rgba_to_i420.h"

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
struct Channels16 {
  __m256i r, g, b;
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

// Sixteen pixels' red, green and blue as 16-bit lanes in column order, from two registers of eight
// RGBA pixels: each register's bytes are grouped by channel within its halves, the halves' groups put
// side by side, and the two registers' eight-byte runs of one channel joined.
__attribute__((target("avx2"))) Channels16 split16(const std::uint8_t* rgba) {
  const __m256i by_channel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                              0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i runs = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const auto group = [&](const std::uint8_t* at) __attribute__((target("avx2"))) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, by_channel), runs);  // R8 G8 B8 A8
  };
  const __m256i lo = group(rgba), hi = group(rgba + 32);
  const __m256i red_blue = _mm256_unpacklo_epi64(lo, hi);  // R16 | B16
  const __m256i green = _mm256_unpackhi_epi64(lo, hi);     // G16 | A16
  return {_mm256_cvtepu8_epi16(_mm256_castsi256_si128(red_blue)), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(green)),
          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(red_blue, 1))};
}

__attribute__((target("avx2"))) __m256i times16(__m256i lanes, short factor) {
  return _mm256_mullo_epi16(lanes, _mm256_set1_epi16(factor));
}

// As luma8, sixteen lanes.
__attribute__((target("avx2"))) __m256i luma16(const Channels16& c) {
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(times16(c.r, 66), times16(c.g, 129)),
                                       _mm256_add_epi16(times16(c.b, 25), _mm256_set1_epi16(128)));
  return _mm256_add_epi16(_mm256_srli_epi16(sum, 8), _mm256_set1_epi16(16));
}

// As block_average over thirty-two columns. The pack works within halves, which leaves the four-lane
// runs in the order 0 2 1 3; the permute puts them back.
__attribute__((target("avx2"))) __m256i block_average16(__m256i top_lo, __m256i bottom_lo, __m256i top_hi,
                                                         __m256i bottom_hi) {
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i lo = _mm256_madd_epi16(_mm256_add_epi16(top_lo, bottom_lo), ones);
  const __m256i hi = _mm256_madd_epi16(_mm256_add_epi16(top_hi, bottom_hi), ones);
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
  return _mm256_srli_epi16(packed, 2);
}

// As colour8, sixteen lanes (the same bounds hold).
__attribute__((target("avx2"))) __m256i colour16(__m256i a, short k1, __m256i b, short k2, __m256i c, short k3) {
  __m256i sum = _mm256_add_epi16(times16(a, k1), _mm256_set1_epi16(128));
  sum = _mm256_sub_epi16(_mm256_sub_epi16(sum, times16(b, k2)), times16(c, k3));
  return _mm256_add_epi16(_mm256_srai_epi16(sum, 8), _mm256_set1_epi16(128));
}

__attribute__((target("avx2"))) void store16_wide(std::uint8_t* to, __m256i lanes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_packus_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1)));
}

// Thirty-two source columns from `x` (all inside the picture).
__attribute__((target("avx2"))) void convert_thirty_two(const RowPair& rows, std::uint32_t x) {
  const Channels16 t0 = split16(rows.top + x * 4), t1 = split16(rows.top + x * 4 + 64);
  const Channels16 b0 = split16(rows.bottom + x * 4), b1 = split16(rows.bottom + x * 4 + 64);
  store16_wide(rows.y_top + x, luma16(t0));
  store16_wide(rows.y_top + x + 16, luma16(t1));
  store16_wide(rows.y_bottom + x, luma16(b0));
  store16_wide(rows.y_bottom + x + 16, luma16(b1));
  const __m256i r = block_average16(t0.r, b0.r, t1.r, b1.r);
  const __m256i g = block_average16(t0.g, b0.g, t1.g, b1.g);
  const __m256i b = block_average16(t0.b, b0.b, t1.b, b1.b);
  store16_wide(rows.u + x / 2, colour16(b, 112, r, 38, g, 74));
  store16_wide(rows.v + x / 2, colour16(r, 112, g, 94, b, 18));
}

// Each kernel ends where the previous, narrower one takes over: the blocks finish every row.
void convert_blocks_from(const RowPair& rows, std::uint32_t width, std::uint32_t even_width, std::uint32_t x) {
  for (; x < even_width; x += 2) convert_block(rows, width, x);
}

void convert_sixteens_from(const RowPair& rows, std::uint32_t width, std::uint32_t even_width, std::uint32_t x) {
  for (; x + 16 <= width; x += 16) convert_sixteen(rows, x);
  convert_blocks_from(rows, width, even_width, x);
}

__attribute__((target("avx2"))) void convert_wide_row_pair(const RowPair& rows, std::uint32_t width,
                                                           std::uint32_t even_width) {
  std::uint32_t x = 0;
  for (; x + 32 <= width; x += 32) convert_thirty_two(rows, x);
  convert_sixteens_from(rows, width, even_width, x);
}

void convert_row_pair(I420Kernel kernel, const RowPair& rows, std::uint32_t width, std::uint32_t even_width) {
  switch (kernel) {
    case I420Kernel::kAvx2: return convert_wide_row_pair(rows, width, even_width);
    case I420Kernel::kSse2: return convert_sixteens_from(rows, width, even_width, 0);
    case I420Kernel::kPlain: return convert_blocks_from(rows, width, even_width, 0);
  }
}

}  // namespace

I420Kernel widest_i420_kernel() {
  static const I420Kernel widest = __builtin_cpu_supports("avx2") ? I420Kernel::kAvx2 : I420Kernel::kSse2;
  return widest;
}

void shape_i420(I420Frame& out, std::uint32_t width, std::uint32_t height) {
  out.width = width + (width % 2);
  out.height = height + (height % 2);
  const std::size_t w2 = out.width, h2 = out.height;
  // Planes of an earlier frame of this size are overwritten in place.
  out.y.resize(w2 * h2);
  out.u.resize((w2 / 2) * (h2 / 2));
  out.v.resize(out.u.size());
}

void rgba_rows_to_i420_with(I420Kernel kernel, const std::uint8_t* rgba, std::size_t stride, std::uint32_t width,
                            std::uint32_t height, std::uint32_t first_row, std::uint32_t rows, I420Frame& out) {
  // A kernel the processor lacks would stop the program: the widest it has is taken instead.
  if (kernel == I420Kernel::kAvx2) kernel = widest_i420_kernel();
  const std::size_t w2 = out.width;
  const std::uint32_t end = std::min(first_row + rows, height);
  for (std::uint32_t y = first_row; y < end; y += 2) {
    const std::uint32_t below = std::min(y + 1, height - 1);
    const RowPair pair{rgba + std::size_t{y - first_row} * stride,
                       rgba + std::size_t{below - first_row} * stride,
                       out.y.data() + y * w2,
                       out.y.data() + (y + 1) * w2,
                       out.u.data() + (y / 2) * (w2 / 2),
                       out.v.data() + (y / 2) * (w2 / 2)};
    convert_row_pair(kernel, pair, width, out.width);
  }
}

void rgba_rows_to_i420(const std::uint8_t* rgba, std::size_t stride, std::uint32_t width, std::uint32_t height,
                       std::uint32_t first_row, std::uint32_t rows, I420Frame& out) {
  rgba_rows_to_i420_with(widest_i420_kernel(), rgba, stride, width, height, first_row, rows, out);
}

Status rgba_to_i420_with(I420Kernel kernel, const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                         std::uint32_t height, I420Frame& out) {
  if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return fail("The recording lost its picture.");
  shape_i420(out, width, height);
  rgba_rows_to_i420_with(kernel, rgba.data(), std::size_t{width} * 4, width, height, 0, height, out);
  return {};
}

Result<I420Frame> rgba_to_i420(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  I420Frame out;
  if (auto converted = rgba_to_i420_with(widest_i420_kernel(), rgba, width, height, out); !converted)
    return fail(converted.error());
  return out;
}

}  // namespace tovenix::record
