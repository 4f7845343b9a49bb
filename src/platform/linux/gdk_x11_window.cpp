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

bool set_x11_input_focus(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native) || !gdk_window_is_viewable(native)) return false;
  GdkDisplay* display = gdk_window_get_display(native);
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), gdk_x11_window_get_xid(native), RevertToParent, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(display);
  return true;
}

}  // namespace tovenix::platform::linux
