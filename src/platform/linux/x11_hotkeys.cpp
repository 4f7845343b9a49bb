#include "platform/linux/x11_hotkeys.h"

namespace tovenix::platform::linux {

std::unique_ptr<GlobalHotkeys> make_global_hotkeys(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
