#pragma once
// One window of the GTK shell: the GtkWindow, its web view and what the shell tracks about them.
// Internal to the GTK backend.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
  bool composited = true;  // see `WindowOptions::composited`
  std::uint64_t page_repaints = 0;
  bool keep_above = false;
  bool ignores_cursor = false;
  std::vector<WindowRect> input_kept;  // see `WebviewShell::set_input_kept`
  bool invisible = false;
  bool on_screen = false;  // see `WindowState::on_screen`
  // See `hold_input`: the input events held while on, copies in the order they came.
  bool input_held = false;
  std::vector<GdkEvent*> held_events;
  // Holding the pointer and keyboard until the window is in place (webview_input_hold.cpp); `grabs`
  // is the number of its latest grab (numbered across the shell's windows), so a time limit ends only
  // its own.
  bool input_grabbed = false;
  std::uint64_t grabs = 0;
  bool page_loaded = false;  // see `WindowOptions::page_later`
  std::optional<std::vector<WindowRect>> shape;  // see `WebviewShell::set_shape`
  double page_scale = 0;                         // as asked for: see `WindowOptions::page_scale`
  bool focused = false;
  bool focusable = true;
  // The owner's watcher of moves, resizes and close requests, and the geometry it last heard of.
  WindowEventHandler on_event;
  std::optional<GdkRectangle> last_configure;
  // Shown or resized and not drawn at its size since: the owner hears of the next such frame
  // (`WindowEvent::Painted`), and until then a native cover may show the backdrop.
  bool paint_awaited = false;
  // Where the program last put the window and the size it gave it, in physical pixels; the place only
  // counts once the program has given one.
  CoverRect asked;
  bool position_asked = false;
  std::pair<std::int32_t, std::int32_t> min_size{0, 0};  // physical; see `WindowOptions::min_width`

  // The pointer button last pressed on the page and not yet released: what a window drag starts from.
  struct Press {
    unsigned button = 0;
    double x_root = 0, y_root = 0;  // the toolkit's units: physical pixels divided by its window scale
    std::uint32_t time = 0;
  };
  std::optional<Press> press;
  std::uint64_t primary_button_changes = 0;  // see `WindowState::primary_button_changes`
};

}  // namespace tovenix::platform::linux
