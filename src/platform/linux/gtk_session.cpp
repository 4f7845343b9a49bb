#include "platform/linux/gtk_session.h"

#include <gtk/gtk.h>

namespace tovenix::platform::linux {

bool ensure_gtk() {
  // gtk_init_check is idempotent once it succeeded; remember a failure too, it will not change.
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

}  // namespace tovenix::platform::linux
