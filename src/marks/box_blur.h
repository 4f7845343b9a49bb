#pragma once
// Box blurs of RGBA blocks: each channel of each pixel becomes the mean, rounded down, of a window
// of 2 * radius + 1 pixels along its row or its column, with the edge pixels repeated past the
// block's edges.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "marks/window_divider.h"

namespace tovenix::marks {

// Rows of RGBA pixels that need not lie back to back: a block of a larger picture.
struct PixelRows {
  std::uint8_t* data;
  std::size_t stride;  // bytes from one row to the next
  std::uint8_t* row(std::int64_t y) const { return data + static_cast<std::size_t>(y) * stride; }
};

// Working memory for blurs, kept between calls so that blurring many areas does not allocate.
struct BlurBuffers {
  std::vector<std::uint8_t> between;  // the block after the horizontal pass
  std::vector<std::uint8_t> columns;  // a strip of rows turned on its side
  std::vector<std::uint8_t> strip;    // the blurred strip before it is turned back
  std::vector<std::uint16_t> sums;    // running window sums of a row's bytes
};

// For every pixel of a width x height RGBA block, the floor of the mean of the 2 * radius + 1 source
// pixels centred on it along its row (horizontal) or column; positions past the edge take the edge
// pixel. The destination must not overlap the source. A block with a zero side is left alone.
void box_blur_pass(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t radius, bool horizontal);

// A horizontal pass then a vertical pass over a block, in place.
void box_blur_block(const PixelRows& block, std::uint32_t width, std::uint32_t height, std::uint32_t radius,
                    BlurBuffers& buffers);

}  // namespace tovenix::marks
