#include "platform/linux/indicator_tray.h"

namespace tovenix::platform::linux {

std::unique_ptr<Tray> make_tray(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
