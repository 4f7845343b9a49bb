#pragma once
// Global hot keys on X11: each combination is a passive key grab on the root window, made on the
// toolkit's own display connection, so presses arrive through the GTK main loop on the main thread.
//
// A combination is grabbed once for each state of CapsLock and NumLock, because the X server matches
// the modifier state exactly. The grabs are made inside an X error trap: a BadAccess there means another
// client holds one of them, and the registration fails (after releasing the grabs it did get) rather
// than leaving the combination half-registered. Key names map to key symbols through x11_keysyms.h and
// to the key code the current keyboard map gives the symbol. A press of a held-down key that repeats is
// reported once. A combination that holds input is grabbed in synchronous mode (see x11_hotkeys_hold.h
// for how the hold is bounded). Without an X11 display (no display, or a Wayland session) every
// registration fails.

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real backend; `platform` holds the services built before it (main loop, folders).
std::unique_ptr<GlobalHotkeys> make_global_hotkeys(Platform& platform);

}  // namespace tovenix::platform::linux
