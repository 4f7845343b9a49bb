#include "platform/linux/gtk_session.h"

#include <gtk/gtk.h>

namespace tovenix::platform::linux {

bool ensure_gtk() {
  // gtk_init_check is idempotent once it succeeded; remember a failure too, it will not change.
  // Global keys, window stacking and screen grabs need X11: under Wayland, XWayland serves.
  static const bool ready = [] {
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != 0;
  }();
  return ready;
}

}  // namespace tovenix::platform::linux
