/*
 * Counts the pixels below 128 and, when they outnumber the rest, inverts the whole picture in
 * place.
 */
#include "platform/linux/dark_page.h"

#include <algorithm>

namespace tovenix::platform::linux {

bool invert_dark_page(std::span<std::uint8_t> grey) {
  const auto dark = static_cast<std::size_t>(std::ranges::count_if(grey, [](std::uint8_t v) { return v < 128; }));
  // An exact half, or an empty picture, is left unchanged.
  if (2 * dark <= grey.size()) return false;
  for (std::uint8_t& v : grey) v = static_cast<std::uint8_t>(255 - v);
  return true;
}

}  // namespace tovenix::platform::linux
