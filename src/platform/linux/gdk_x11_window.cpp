#include "platform/linux/gdk_x11_window.h"

#include <gdk/gdkx.h>
#include <X11/Xutil.h>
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

bool x11_withdrawal_pending(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native)) return false;
  GdkDisplay* display = gdk_window_get_display(native);
  const Atom wm_state = gdk_x11_get_xatom_by_name_for_display(display, "WM_STATE");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int read = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), gdk_x11_window_get_xid(native), wm_state, 0, 1,
                                      False, wm_state, &type, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  bool pending = false;
  if (read == Success && data && type == wm_state && format == 32 && count >= 1) {
    pending = reinterpret_cast<const long*>(data)[0] != WithdrawnState;
  }
  if (data) XFree(data);
  return pending;
}

}  // namespace tovenix::platform::linux
