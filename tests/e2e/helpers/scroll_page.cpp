// A tall scrolling page whose every row is known, for the long-capture run: a GTK window with a
// scrolled drawing area of numbered lines (digits drawn as whole-pixel bars, so the screen shows
// exactly what the content file holds). It prints "area X Y W H" (the visible part of the drawing area
// on the root window) once it is on the screen and again whenever the window moves, and with --dump
// PATH writes the whole content as a PNG.
// "--dump PATH FIRST COUNT" writes COUNT rows from row FIRST on; "--rows N" before either makes the
// content N rows tall.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr int kWidth = 560;
// The content's height: 2400 rows unless "--rows N" comes first on the command line.
int kHeight = 2400;
constexpr int kLine = 24;

std::uint32_t mix(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  return v ^ (v >> 16);
}

void bar(cairo_t* cr, int x, int y, int w, int h) { cairo_rectangle(cr, x, y, w, h); }

// One digit as up to seven bars in a 10 x 16 cell.
void digit(cairo_t* cr, int x, int y, int d) {
  static const char* const kSegments[] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
  for (const char* s = kSegments[d]; *s; ++s) {
    switch (*s) {
      case 'a': bar(cr, x + 2, y, 6, 2); break;
      case 'b': bar(cr, x + 8, y + 2, 2, 6); break;
      case 'c': bar(cr, x + 8, y + 9, 2, 6); break;
      case 'd': bar(cr, x + 2, y + 15, 6, 2); break;
      case 'e': bar(cr, x, y + 9, 2, 6); break;
      case 'f': bar(cr, x, y + 2, 2, 6); break;
      case 'g': bar(cr, x + 2, y + 7, 6, 2); break;
    }
  }
  cairo_fill(cr);
}

void draw_content(cairo_t* cr, int first_row, int last_row) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int line = first_row / kLine; line * kLine < last_row && line * kLine < kHeight; ++line) {
    const int y = line * kLine;
    const std::uint32_t h = mix(static_cast<std::uint32_t>(line) + 1);
    cairo_set_source_rgb(cr, (200 + h % 56) / 255.0, (200 + (h >> 8) % 56) / 255.0, (200 + (h >> 16) % 56) / 255.0);
    bar(cr, 0, y, kWidth, kLine);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.2);
    const std::string number = std::to_string(line + 1);
    for (std::size_t i = 0; i < number.size(); ++i) digit(cr, 8 + static_cast<int>(i) * 13, y + 4, number[i] - '0');
    // A row of blocks whose widths follow the line number, so no two lines look alike.
    int x = 80;
    for (int k = 0; k < 12 && x < kWidth - 20; ++k) {
      const int w = 6 + static_cast<int>(mix(h + k) % 30);
      cairo_set_source_rgb(cr, (mix(h * 3 + k) % 200) / 255.0, (mix(h * 5 + k) % 200) / 255.0, 0.3);
      bar(cr, x, y + 6 + k % 3 * 4, w, 8);
      cairo_fill(cr);
      x += w + 6;
    }
  }
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  draw_content(cr, static_cast<int>(y1), static_cast<int>(y2) + 1);
  return FALSE;
}

// Whether the X server has mapped the window (the window manager's answer to the map request): until
// then the window stands where it was made, at the screen's corner, whatever the toolkit says.
bool server_mapped = false;
bool area_reported = false;

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer) {
  server_mapped = true;
  return FALSE;
}

// The area as the screen has it now, printed when it differs from the last one printed.
void print_area_if_moved(GtkWidget* viewport) {
  static std::optional<std::pair<int, int>> printed;
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(viewport), &ox, &oy);
  if (printed == std::pair{ox, oy}) return;
  printed = std::pair{ox, oy};
  GtkAllocation a;
  gtk_widget_get_allocation(viewport, &a);
  std::printf("area %d %d %d %d\n", ox, oy, a.width, a.height);
  std::fflush(stdout);
}

// Reports the area once the window manager has placed the window: the server has mapped it and its
// origin holds still between two looks. A loaded machine can take longer than the first look.
gboolean report_area(gpointer data) {
  static std::optional<std::pair<int, int>> last;
  GtkWidget* viewport = GTK_WIDGET(data);
  GdkWindow* window = gtk_widget_get_window(viewport);
  if (!server_mapped || !window || !gdk_window_is_viewable(window)) return G_SOURCE_CONTINUE;
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  if (last != std::pair{ox, oy}) {
    last = std::pair{ox, oy};
    return G_SOURCE_CONTINUE;
  }
  print_area_if_moved(viewport);
  area_reported = true;
  return G_SOURCE_REMOVE;
}

// A window manager that places the window again later (one that adopts it late) moves it under a
// reported area: each later move is reported too, and the run reads the last line.
gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer viewport) {
  if (area_reported) print_area_if_moved(GTK_WIDGET(viewport));
  return FALSE;
}

// Writes `count` rows of the content from row `first` on.
int dump(const char* path, int first, int count) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, count);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, 0, -first);
  draw_content(cr, first, first + count);
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path);
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--rows") == 0) {
    kHeight = std::atoi(argv[2]);
    if (kHeight < 100 || kHeight > 30000) return 2;
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2], 0, kHeight);
  if (argc == 5 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  g_setenv("GTK_OVERLAY_SCROLLING", "0", TRUE);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "long-capture-page");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth + 40, 640);
  gtk_window_move(GTK_WINDOW(window), 300, 120);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, kWidth, kHeight);
  g_signal_connect(area, "draw", G_CALLBACK(on_draw), nullptr);
  gtk_container_add(GTK_CONTAINER(scrolled), area);
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map_event), nullptr);
  gtk_widget_show_all(window);
  GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scrolled));
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure_event), viewport);
  g_timeout_add(350, report_area, viewport);
  gtk_main();
  return 0;
}
