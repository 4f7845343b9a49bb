#pragma once
// GIF's variable-width LZW: the image data of one frame as the bytes a GIF decoder expects, before
// they are cut into sub-blocks.

#include <cstdint>
#include <span>
#include <string>

namespace tovenix::record {

// The minimum code size written before a frame's data: the bits needed for the largest index the frame
// uses, at least 2. Any index of 128 or more settles it at 8, so the scan stops there.
int lzw_min_code_size(std::span<const std::uint8_t> indices);

// Compresses palette indexes, each below 2^min_code_size, into a packed little-endian-bit code stream
// starting with a clear code and ending with the end-of-information code.
std::string lzw_encode(std::span<const std::uint8_t> indices, int min_code_size);

// Appends bytes as GIF data sub-blocks (255 bytes each, each preceded by its length) and the
// zero-length terminator.
void append_sub_blocks(std::string& out, std::string_view bytes);

}  // namespace tovenix::record
