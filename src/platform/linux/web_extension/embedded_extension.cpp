#include "platform/linux/web_extension/embedded_extension.h"

#include <cstddef>

// The assembler copies the library file into the read-only data; the build names it in
// TOVENIX_WEB_EXTENSION_FILE and rebuilds this file when the library changes.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    "tovenix_web_extension_start:\n"
    ".incbin \"" TOVENIX_WEB_EXTENSION_FILE "\"\n"
    "tovenix_web_extension_end:\n"
    ".popsection\n");

extern "C" const char tovenix_web_extension_start[];
extern "C" const char tovenix_web_extension_end[];

namespace tovenix::platform::linux {

std::string_view embedded_web_extension() {
  return {tovenix_web_extension_start,
          static_cast<std::size_t>(tovenix_web_extension_end - tovenix_web_extension_start)};
}

}  // namespace tovenix::platform::linux
