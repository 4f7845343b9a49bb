#pragma once
// One window of the GTK shell: the GtkWindow, its web view and what the shell tracks about them.
// Internal to the GTK backend.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdk/gdk.h>

#include "platform/linux/gtk_webview_shell.h"

namespace tovenix::platform::linux {

struct GtkWebviewShell::Window {
  std::string label;
  GtkWidget* widget = nullptr;  // the GtkWindow; destroying it destroys the view
  WebKitWebView* view = nullptr;
  GtkWidget* holder = nullptr;  // between the window and the view: sizes the window, paints the backdrop
  // Shared with pending command replies: false once the window is gone, so a late reply is dropped.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::string web_process;  // see `WindowOptions::web_process`
  bool transparent = false;
  bool keep_above = false;
  bool ignores_cursor = false;
  bool invisible = false;
  std::optional<std::vector<WindowRect>> shape;  // see `WebviewShell::set_shape`
  double page_scale = 0;                         // as asked for: see `WindowOptions::page_scale`
  bool focused = false;
  bool focusable = true;
  // The owner's watcher of moves, resizes and close requests, and the geometry it last heard of.
  WindowEventHandler on_event;
  std::optional<GdkRectangle> last_configure;

  // The pointer button last pressed on the page and not yet released: what a window drag starts from.
  struct Press {
    unsigned button = 0;
    int x_root = 0, y_root = 0;
    std::uint32_t time = 0;
  };
  std::optional<Press> press;
};

}  // namespace tovenix::platform::linux
