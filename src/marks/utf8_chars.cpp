/*
 * Turns UTF-8 text into a plain list of code points, reserving one slot per byte.
 */
#include "marks/utf8_chars.h"

#include "base/text.h"

namespace tovenix::marks {

std::vector<char32_t> collect_chars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (const Scalar& scalar : decode_utf8(text)) out.push_back(scalar.value);
  return out;
}

}  // namespace tovenix::marks
