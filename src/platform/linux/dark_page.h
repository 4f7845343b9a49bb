#pragma once
// A picture of light text on a dark background (a dark theme) turned dark on light, as the engine's
// models read text. The engine can read each doubtful line a second time inverted, but with two
// languages loaded a line in one script is always doubtful to the other language's model, so that
// second reading is left to the first model alone (see the engine); a dark page is turned here, once,
// so that both models read it the right way round at the first reading.

#include <cstdint>
#include <span>

namespace tovenix::platform::linux {

// Inverts the grey picture when most of its pixels are dark; true when it did.
bool invert_dark_page(std::span<std::uint8_t> grey);

}  // namespace tovenix::platform::linux
