#pragma once
// The X11 id of a GTK window. Kept apart because the X11 headers define names (Status, Window) that
// clash with the program's own.

#include <cstdint>
#include <optional>

typedef struct _GtkWidget GtkWidget;

namespace tovenix::platform::linux {

// Realises the window if needed; none when it is not an X11 window.
std::optional<std::uint64_t> x11_window_id(GtkWidget* window);

}  // namespace tovenix::platform::linux
