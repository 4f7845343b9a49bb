#pragma once
// Base64 text (standard alphabet, "=" padding): how pictures travel to and from the page as JSON strings
// (thumbnails and pins going out, the page's rasters coming in).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovenix {

std::string encode_base64(std::span<const std::uint8_t> bytes);
// The same for bytes held in a string (an encoded file).
std::string encode_base64(std::string_view bytes);

// The decoded bytes, or none when the text is not canonical base64: a length that is not a multiple
// of four, a character outside the alphabet, padding anywhere but at the end, or stray bits in the
// last character before the padding.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace tovenix
