#include "platform/linux/x11_display.h"

namespace tovenix::platform::linux {

std::unique_ptr<Display> make_display(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
