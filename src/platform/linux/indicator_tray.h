#pragma once
// The tray on Linux: a StatusNotifier item through libayatana-appindicator, whose menu is exported over
// D-Bus (dbusmenu) to the desktop's tray host. Where no StatusNotifier host runs, the library falls back
// to an XEmbed GtkStatusIcon by itself; where no tray host runs at all, the icon exists without being
// shown, and creating it still succeeds.
//
// AppIndicator takes pictures as icon names or files, not pixels, so each picture is written as a PNG
// file into a folder "tovenix-tray" of the private temporary folder, under a new name every time (hosts
// cache pictures by name); the previous file is removed once the icon points at the new one.
//
// Accelerators belong to an accelerator group of the tray's own: the items' labels draw them and the
// exported menu carries them as each item's shortcut, which hosts may or may not show. The small-icon
// size is 16 pixels times the display's scale factor.

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real backend; `platform` holds the services built before it (main loop, folders).
std::unique_ptr<Tray> make_tray(Platform& platform);

}  // namespace tovenix::platform::linux
