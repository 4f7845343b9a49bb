#pragma once
// The ways rgba_to_i420 can run. Every one gives the same bytes as the plain formulas; the widest the
// processor has is the one the export takes, and tests run each against the others.

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "record/webm/webm_media.h"

namespace tovenix::record {

enum class I420Kernel {
  kPlain,  // one 2 x 2 block at a time
  kSse2,   // sixteen columns at a time (every x86-64 processor)
  kAvx2,   // thirty-two columns at a time
};

// The widest kernel this processor runs.
I420Kernel widest_i420_kernel();

// rgba_rows_to_i420 and rgba_to_i420 on the given kernel; one the processor lacks gives way to the
// widest it has.
void rgba_rows_to_i420_with(I420Kernel kernel, const std::uint8_t* rgba, std::size_t stride, std::uint32_t width,
                            std::uint32_t height, std::uint32_t first_row, std::uint32_t rows, I420Frame& out);

Status rgba_to_i420_with(I420Kernel kernel, const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                         std::uint32_t height, I420Frame& out);

}  // namespace tovenix::record
