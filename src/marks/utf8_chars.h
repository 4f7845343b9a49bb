#pragma once
// Unicode code points of UTF-8 text.

#include <string_view>
#include <vector>

namespace tovenix::marks {

// The code points of a UTF-8 text in order; a byte sequence that is not valid UTF-8 gives U+FFFD
// for each byte that cannot start a character.
std::vector<char32_t> collect_chars(std::string_view text);

}  // namespace tovenix::marks
