#pragma once
// The X11 id of a GTK window. Kept apart because the X11 headers define names (Status, Window) that
// clash with the program's own.

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkSeat GdkSeat;
struct _XDisplay;

namespace tovenix::platform::linux {

// Realises the window if needed; none when it is not an X11 window.
std::optional<std::uint64_t> x11_window_id(GtkWidget* window);

// Moves the keyboard focus to a viewable window through the X server alone. Asking the window manager
// (gtk_window_present, _NET_ACTIVE_WINDOW) would also raise it. False when the window is not viewable.
bool set_x11_input_focus(GtkWidget* window);

// The toolkit's own X connection; none when the toolkit does not run on X11.
_XDisplay* toolkit_x11_display();

// The XInput ids of the seat's pointer and keyboard, which a grab of the seat holds.
std::vector<int> x11_seat_devices(GdkSeat* seat);

// Whether an XEmbed system tray runs on the default screen: it owns the screen's tray selection.
bool x11_system_tray_running();

}  // namespace tovenix::platform::linux
