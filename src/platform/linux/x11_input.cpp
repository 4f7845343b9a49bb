#include "platform/linux/x11_input.h"

namespace tovenix::platform::linux {

std::unique_ptr<Input> make_input(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
