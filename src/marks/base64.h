#pragma once
// Strict base64 (standard alphabet, canonical padding), the form in which the page sends its rasters.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tovenix::marks {

// The decoded bytes, or none when the text is not canonical base64: a length that is not a multiple
// of four, a character outside the alphabet, padding anywhere but at the end, or stray bits in the
// last character before the padding.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace tovenix::marks
