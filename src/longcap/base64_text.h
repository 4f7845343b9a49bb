#pragma once
// Base64 text of bytes (standard alphabet, "=" padding), the form in which thumbnails reach the page.

#include <cstdint>
#include <span>
#include <string>

namespace tovenix::longcap {

std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace tovenix::longcap
