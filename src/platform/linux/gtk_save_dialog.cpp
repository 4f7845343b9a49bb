#include "platform/linux/gtk_save_dialog.h"

namespace tovenix::platform::linux {

std::unique_ptr<SaveDialog> make_save_dialog(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
