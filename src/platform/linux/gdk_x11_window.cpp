#include "platform/linux/gdk_x11_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tovenix::platform::linux {

std::optional<std::uint64_t> x11_window_id(GtkWidget* window) {
  gtk_widget_realize(window);
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native)) return std::nullopt;
  return static_cast<std::uint64_t>(gdk_x11_window_get_xid(native));
}

}  // namespace tovenix::platform::linux
