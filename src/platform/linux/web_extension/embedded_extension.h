#pragma once
// The web-process extension's shared library, compiled into the program so that it travels with the
// executable wherever that is copied (the library cannot be found beside a copy of the program).

#include <string_view>

namespace tovenix::platform::linux {

// The library's bytes, as the build made them.
std::string_view embedded_web_extension();

}  // namespace tovenix::platform::linux
