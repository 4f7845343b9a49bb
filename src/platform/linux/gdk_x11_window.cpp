/*
 * Bridges GTK windows, seats and displays to the raw X11 handles beneath them. The functions check
 * that GDK is running on X11 and give an empty result (nullopt, null, false or an empty list) when
 * it is not, so callers need no backend check of their own.
 */
#include "platform/linux/gdk_x11_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

namespace tovenix::platform::linux {

std::optional<std::uint64_t> x11_window_id(GtkWidget* window) {
  // A window that was never shown has no GdkWindow yet, and the lookup below would give null.
  gtk_widget_realize(window);
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native)) return std::nullopt;
  return static_cast<std::uint64_t>(gdk_x11_window_get_xid(native));
}

bool set_x11_input_focus(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native) || !gdk_window_is_viewable(native)) return false;
  GdkDisplay* display = gdk_window_get_display(native);
  // The window can be unmapped after the check above; XSetInputFocus then raises BadMatch, which
  // would end the process if it were not trapped.
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), gdk_x11_window_get_xid(native), RevertToParent, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(display);
  return true;
}

_XDisplay* toolkit_x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

std::vector<int> x11_seat_devices(GdkSeat* seat) {
  std::vector<int> ids;
  for (GdkDevice* device : {gdk_seat_get_pointer(seat), gdk_seat_get_keyboard(seat)}) {
    if (device && GDK_IS_X11_DISPLAY(gdk_device_get_display(device))) ids.push_back(gdk_x11_device_get_id(device));
  }
  return ids;
}

bool x11_system_tray_running() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  // Screen 0 gives "_NET_SYSTEM_TRAY_S0".
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  const Atom selection = gdk_x11_get_xatom_by_name_for_display(display, name.c_str());
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), selection) != None;
}

}  // namespace tovenix::platform::linux
