// The floor under a pin's memory: what an empty transparent view of a pin's size costs, with nothing
// of the program in it. Like the program, it first shows a small opaque view (its main web process and
// the network process), prints "idle" and waits for a line on standard input; then, for each line, it
// opens a transparent, composited, undecorated view of the given size in a web process of its own, as a
// pin window is, and prints "shown" once the page has loaded. The page is blank for an empty line, else
// the address the line holds (pin_parts.sh loads pages made of a pin page's parts, one per process).
// The memory benchmark reads the process tree at both points; the idle benchmark opens twenty and reads
// their CPU time. With "plain" the transparent views are painted without the engine's compositor, so
// that the memory benchmark can tell what compositing a view of that size costs on its own.
//
//   empty_view WIDTH HEIGHT [plain]

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kBlankPage = "<!doctype html><html style='background:transparent'><body></body></html>";

// The program composites its transparent views and paints its opaque ones without the compositor.
WebKitWebView* new_view(bool composited) {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy",
      composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      // A page of pin_parts.sh reads its picture's bytes from beside it.
      "allow-file-access-from-file-urls", TRUE, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_object_unref(settings);
  return view;
}

GtkWidget* open_window(int width, int height, bool transparent, WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  if (transparent) {
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  return window;
}

// Prints `word` once the view's page has loaded.
void announce_when_loaded(WebKitWebView* view, const char* word) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer word) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     std::printf("%s\n", static_cast<const char*>(word));
                     std::fflush(stdout);
                   }),
                   const_cast<char*>(word));
}

struct Pin {
  int width = 0, height = 0;
  bool composited = true;
};

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return FALSE;
  }
  const std::string page = g_strstrip(line);
  g_free(line);
  const Pin& pin = *static_cast<Pin*>(data);
  WebKitWebView* view = new_view(pin.composited);
  announce_when_loaded(view, "shown");
  open_window(pin.width, pin.height, true, view);
  if (page.empty()) {
    webkit_web_view_load_html(view, kBlankPage, "about:blank");
  } else {
    webkit_web_view_load_uri(view, page.c_str());
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool plain = argc == 4 && std::string(argv[3]) == "plain";
  if (argc != 3 && !plain) {
    std::fprintf(stderr, "usage: empty_view WIDTH HEIGHT [plain]\n");
    return 2;
  }
  static Pin pin{std::atoi(argv[1]), std::atoi(argv[2]), !plain};
  if (pin.width < 1 || pin.height < 1) return 2;
  WebKitWebView* main_view = new_view(false);
  announce_when_loaded(main_view, "idle");
  open_window(380, 180, false, main_view);
  webkit_web_view_load_html(main_view, "<!doctype html><html><body></body></html>", "about:blank");
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN, on_input, &pin);
  gtk_main();
  return 0;
}
