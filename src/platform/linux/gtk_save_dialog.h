#pragma once

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real save dialog backend: GTK's native file chooser (the desktop portal's dialog where GTK
// uses one), made modal to a window of `platform.shell`, which must be made first and outlive it.
// Initialises GTK; without a display there is no dialog and the result is null. Call on the main
// thread: the dialog is shown from that thread only.
std::unique_ptr<SaveDialog> make_save_dialog(Platform& platform);

}  // namespace tovenix::platform::linux
