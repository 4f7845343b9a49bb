#include "platform/linux/ewmh_window_list.h"

namespace tovenix::platform::linux {

std::unique_ptr<WindowList> make_window_list(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
