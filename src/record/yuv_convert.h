#pragma once
// RGBA screen pictures to the planar YUV 4:2:0 the H.264 encoder takes: BT.709 matrix, full-range RGB in,
// studio-range YUV out (Y 16-235, U and V 16-240), each colour sample the average of its 2 x 2 block.
// A recording converts every frame while it happens, so this is written for speed (eight pixels at a
// time with SSE2, present on every x86-64 processor); the rest of a row that is not a multiple of eight
// takes the same integer arithmetic one block at a time, so both give the same values.

#include <cstddef>
#include <cstdint>

namespace tovenix::record {

struct YuvPlanes {
  std::uint8_t* y = nullptr;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  std::ptrdiff_t y_stride = 0, u_stride = 0, v_stride = 0;  // bytes from one row to the next
};

// Converts `width` x `height` pixels (both even) of RGBA rows `rgba_stride` bytes apart. The colour
// planes receive width / 2 x height / 2 samples.
void rgba_to_yuv420(const std::uint8_t* rgba, std::ptrdiff_t rgba_stride, std::uint32_t width, std::uint32_t height,
                    const YuvPlanes& out);

}  // namespace tovenix::record
