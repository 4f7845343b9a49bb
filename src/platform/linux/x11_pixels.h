#pragma once
// How the X server stores screen pixels, and turning its rows into RGBA.

#include <cstddef>
#include <cstdint>

#include "base/result.h"

struct _XDisplay;

namespace tovenix::platform::linux {

// 32-bit pixels whose red, green and blue are whole bytes somewhere in the word.
struct PixelLayout {
  std::uint32_t red_shift = 16;
  std::uint32_t green_shift = 8;
  std::uint32_t blue_shift = 0;
  // The server's byte order differs from this machine's.
  bool swapped = false;
};

// The layout of the root window's pixels, or the "Unsupported screen pixel format: ..." text when
// they are not 32-bit pixels with 8-bit channels (16-bit and palette screens).
Result<PixelLayout> root_pixel_layout(_XDisplay* display);

// The layout of pixels with these masks, when each is one whole byte.
Result<PixelLayout> layout_from_masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue, int bits_per_pixel,
                                      bool swapped);

// The instructions that convert the usual layout (blue, green, red, unused in memory): one byte
// shuffle per eight pixels or per four where the processor has it, else shifts and masks. Listed from
// the oldest: a processor that has one has those before it. Callers take the fastest; tests try each.
enum class BgrxKernel { Shifts, Shuffle, Wide };
BgrxKernel fastest_bgrx_kernel();

// Converts `count` server pixels at `src` into RGBA bytes at `dst`, alpha 255. The written bytes stay in
// the cache, for a reader that comes at once.
void server_row_to_rgba(const PixelLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count,
                        BgrxKernel kernel = fastest_bgrx_kernel());

// Converts `rows` rows of `width` server pixels, `stride` bytes apart, into tightly packed RGBA at `dst`,
// alpha 255, writing past the cache. For a screen's worth of pixels, larger than the cache and read
// again only later: an ordinary write first reads each line of memory it lands on, which makes the
// conversion cost half as much again as one copy of the frame; these writes skip that read. The
// pixels are visible to every thread on return.
void server_rows_to_rgba_streamed(const PixelLayout& layout, const std::uint8_t* src, std::size_t stride,
                                  std::uint8_t* dst, std::uint32_t width, std::uint32_t rows,
                                  BgrxKernel kernel = fastest_bgrx_kernel());

// Where a conversion also writes the rows it converts shaded: opaque native-endian 0xFFRRGGBB words,
// each colour times `keep` / 255 rounded to nearest (`platform::shade_channel`), `stride` bytes a row.
struct ShadedRows {
  std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  std::uint32_t keep = 255;  // 255 less the shade's alpha
};

// As `server_rows_to_rgba_streamed`, and the same rows go shaded into `shaded` in the same pass: each
// row is read once, from the cache the server's copy left it in, and both writes skip the cache.
void server_rows_to_rgba_and_shaded_streamed(const PixelLayout& layout, const std::uint8_t* src, std::size_t stride,
                                             std::uint8_t* dst, std::uint32_t width, std::uint32_t rows,
                                             const ShadedRows& shaded, BgrxKernel kernel = fastest_bgrx_kernel());

}  // namespace tovenix::platform::linux
