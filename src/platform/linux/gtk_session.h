#pragma once
// GTK is initialised once per process, on the main thread, before any backend that needs it (windows,
// web views, clipboard, tray). The main loop already iterates the default GLib context GTK uses.

namespace tovenix::platform::linux {

// Initialises GTK if it has not been; false when there is no display to connect to.
bool ensure_gtk();

}  // namespace tovenix::platform::linux
