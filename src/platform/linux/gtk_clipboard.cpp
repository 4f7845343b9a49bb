#include "platform/linux/gtk_clipboard.h"

namespace tovenix::platform::linux {

std::unique_ptr<Clipboard> make_clipboard(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
