#include "platform/linux/atspi_accessibility.h"

namespace tovenix::platform::linux {

std::unique_ptr<Accessibility> make_accessibility(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
