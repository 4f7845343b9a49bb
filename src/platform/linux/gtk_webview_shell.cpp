#include "platform/linux/gtk_webview_shell.h"

#include <gtk/gtk.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "base/panic.h"
#include "platform/linux/gdk_x11_window.h"
#include "platform/linux/gtk_session.h"
#include "platform/linux/webview_backdrop.h"
#include "platform/linux/webview_bridge_script.h"
#include "platform/linux/webview_fast_bytes.h"
#include "platform/linux/webview_key_passes.h"
#include "platform/linux/webview_window.h"
#include "platform/window_scale.h"

namespace tovenix::platform::linux {
namespace {

using Window = GtkWebviewShell::Window;

// 128 random bits as hex, drawn once per process. Only this process's pages learn it.
std::string make_invoke_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) panic("the system gave no random bytes for the invoke key");
    filled += static_cast<std::size_t>(got);
  }
  static const char* digits = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key.push_back(digits[b >> 4]);
    key.push_back(digits[b & 15]);
  }
  return key;
}

Status wrong_thread() { return fail(std::string(kWrongThreadError)); }

// The toolkit's two scale steps for a widget: GTK's whole-number window scale, and the zoom WebKit gives
// every page from the DPI GTK reads (`gtk-xft-dpi`, in 1024ths of a dot per inch).
ToolkitScale toolkit_of(GtkWidget* widget) {
  ToolkitScale toolkit;
  toolkit.window = std::max(1, gtk_widget_get_scale_factor(widget));
  gint dpi = 0;
  g_object_get(gtk_widget_get_settings(widget), "gtk-xft-dpi", &dpi, nullptr);
  if (dpi > 0) toolkit.text = dpi / 1024.0 / 96.0;
  return toolkit;
}

// The same for a monitor, whose whole-number scale GTK reports on its own.
ToolkitScale toolkit_of(GdkMonitor* monitor) {
  ToolkitScale toolkit;
  toolkit.window = std::max(1, gdk_monitor_get_scale_factor(monitor));
  gint dpi = 0;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
  if (dpi > 0) toolkit.text = dpi / 1024.0 / 96.0;
  return toolkit;
}

// ---- GTK and WebKit callbacks ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_app_page_address(uri)) return FALSE;  // WebKit's own handling lets it through
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

constexpr guint kPrimaryButton = 1;

// Runs before the web view's own handler, so each press counted here is one the page is handed.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type == GDK_BUTTON_PRESS) {
    auto* window = static_cast<Window*>(data);
    window->press =
        Window::Press{event->button, event->x_root, event->y_root, event->time};
    if (event->button == kPrimaryButton) ++window->primary_button_changes;
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->press.reset();
  if (event->button == kPrimaryButton) ++window->primary_button_changes;
  return FALSE;
}

struct WindowCallbackData {
  GtkWebviewShell* shell;
  Window* window;
};

void on_destroy(GtkWidget*, gpointer data) {
  auto* link = static_cast<WindowCallbackData*>(data);
  run_guarded([&] { link->shell->window_destroyed(link->window); });
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* link = static_cast<WindowCallbackData*>(data);
  run_guarded([&] { link->shell->focus_changed(link->window, true); });
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* link = static_cast<WindowCallbackData*>(data);
  run_guarded([&] { link->shell->focus_changed(link->window, false); });
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* link = static_cast<WindowCallbackData*>(data);
  run_guarded([&] { link->shell->configured(link->window, *event); });
  return FALSE;
}

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* link = static_cast<WindowCallbackData*>(data);
  run_guarded([&] { link->shell->mapped(link->window); });
  return FALSE;
}

gboolean on_drawn(GtkWidget*, cairo_t*, gpointer data) {
  auto* link = static_cast<WindowCallbackData*>(data);
  run_guarded([&] { link->shell->drawn(link->window); });
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* link = static_cast<WindowCallbackData*>(data);
  // The close button takes the same path as the page's own close request; GTK's default (destroy) never
  // runs, so the rule lives in one place.
  run_guarded([&] { link->shell->close_requested(link->window); });
  return TRUE;
}

void on_scale_notify(GObject*, GParamSpec*, gpointer data) {
  auto* link = static_cast<WindowCallbackData*>(data);
  run_guarded([&] { link->shell->scale_changed(link->window); });
}

// Every event of the process passes here first: those for a window that holds its input wait.
void dispatch_event(GdkEvent* event, gpointer shell) {
  bool kept = false;
  run_guarded([&] { kept = static_cast<GtkWebviewShell*>(shell)->held(event); });
  if (kept) return;
  const FirstKeyPass first;
  gtk_main_do_event(event);
}

// The toolkit's own handling, given back when the shell goes.
void toolkit_event(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

void on_dpi_notify(GObject*, GParamSpec*, gpointer shell) {
  run_guarded([&] { static_cast<GtkWebviewShell*>(shell)->dpi_changed(); });
}

void on_composited_changed(GdkScreen*, gpointer shell) {
  run_guarded([&] { static_cast<GtkWebviewShell*>(shell)->compositing_changed(); });
}

void serve_page_scheme(WebKitURISchemeRequest* request, gpointer shell) {
  run_guarded([&] { static_cast<GtkWebviewShell*>(shell)->serve_page(request); });
}
void serve_file_scheme(WebKitURISchemeRequest* request, gpointer shell) {
  run_guarded([&] { static_cast<GtkWebviewShell*>(shell)->serve_file(request); });
}
void serve_invoke_scheme(WebKitURISchemeRequest* request, gpointer shell) {
  run_guarded([&] { static_cast<GtkWebviewShell*>(shell)->serve_invoke(request); });
}

GdkPixbuf* pixbuf_of(const RgbaImage& image) {
  const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
  if (image.width < 1 || image.height < 1 || image.pixels.size() != size) return nullptr;
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// Compositing is what lets a transparent page show what lies behind it: painted without it, the
// engine leaves what a transparent page removed on the screen. It costs memory and upload time, so
// opaque windows go without, and so do transparent ones that say when to paint afresh
// (`WindowOptions::composited`, `repaint_page`). Its way of redrawing only what changed (a feature
// still in testing) is left off: a transparent page lost what it had drawn, a recording's outline and
// toolbar among it.
WebKitSettings* view_settings(bool transparent) {
  return webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "hardware-acceleration-policy",
      transparent ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
}

WebKitUserContentManager* content_manager(const std::string& label, const std::string& key, bool compositing) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string source = bridge_script(label, key, compositing);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  return manager;
}

void make_transparent(GtkWidget* widget, WebKitWebView* view) {
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
    gtk_widget_set_visual(widget, visual);
  }
  gtk_widget_set_app_paintable(widget, TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

// Rectangles in physical pixels as a region in the toolkit's, each rounded outwards, so that a shape
// never leaves out a physical pixel it was meant to hold.
cairo_region_t* toolkit_region(GtkWidget* widget, const std::vector<WindowRect>& rects) {
  cairo_region_t* region = cairo_region_create();
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  for (const WindowRect& r : rects) {
    const int left = r.x / scale, top = r.y / scale;
    const int right = (r.x + r.width + scale - 1) / scale, bottom = (r.y + r.height + scale - 1) / scale;
    if (right <= left || bottom <= top) continue;
    const cairo_rectangle_int_t rect{left, top, right - left, bottom - top};
    cairo_region_union_rectangle(region, &rect);
  }
  return region;
}

// The window's bounding shape. Invisible: an empty shape, so the X server draws none of the window,
// whether or not a compositor runs, while the window stays mapped and its page keeps its drawing
// surfaces. Otherwise the owner's shape, else none.
void apply_visible_shape(Window& window) {
  if (!window.invisible && !window.shape) {
    gtk_widget_shape_combine_region(window.widget, nullptr);
    return;
  }
  cairo_region_t* region = toolkit_region(window.widget, window.invisible ? std::vector<WindowRect>{} : *window.shape);
  gtk_widget_shape_combine_region(window.widget, region);
  cairo_region_destroy(region);
}

// Where the window takes pointer input: everywhere, or while it lets input through only inside the
// rectangles it keeps (the X server decides each press by this shape, with no delay of ours).
void apply_input_shape(Window& window) {
  if (!window.ignores_cursor) {
    gtk_widget_input_shape_combine_region(window.widget, nullptr);
  } else {
    cairo_region_t* kept = toolkit_region(window.widget, window.input_kept);
    gtk_widget_input_shape_combine_region(window.widget, kept);
    cairo_region_destroy(kept);
  }
  // The shape would otherwise wait in the output buffer until the main loop next flushes it: by the
  // time the caller answers, clicks must already pass through (or be taken) as it says; input another
  // connection plays next (a wheel turned for the user) also finds the window's new shape.
  if (gtk_widget_get_realized(window.widget)) gdk_display_sync(gtk_widget_get_display(window.widget));
}

// A number as the page reads it: the shortest text that gives it back.
std::string number_text(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("1");
}

// A window the user may not resize is held at the size the program gives it through its size request.
// Without one, GTK fixes such a window's size hints at the larger of its default size and the size the
// window manager last confirmed, per axis: a layout pass that runs before the window manager has
// answered a resize (a busy machine) then sends hints that keep the old length on the axis that
// shrank, and a 424x324 window turned to 324x424 stays 424x424.
void hold_fixed_size(GtkWindow* window, int width, int height) {
  if (!gtk_window_get_resizable(window)) gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
}

}  // namespace

std::unique_ptr<GtkWebviewShell> make_webview_shell(Platform& platform) {
  if (!ensure_gtk() || !platform.main_loop || !platform.folders) return nullptr;
  return std::make_unique<GtkWebviewShell>(*platform.main_loop, *platform.folders);
}

GtkWebviewShell::GtkWebviewShell(MainLoop& main_loop, const Folders& folders)
    : main_loop_(main_loop),
      folders_(folders),
      main_thread_(std::this_thread::get_id()),
      invoke_key_(make_invoke_key()) {}

GtkWebviewShell::~GtkWebviewShell() {
  if (started_) gdk_event_handler_set(toolkit_event, nullptr, nullptr);
  closing_down_ = true;
  if (started_) {
    g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
    g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  }
  lifetime_.reset();
  while (!windows_.empty()) {
    auto first = windows_.begin();
    Window* window = first->second.get();
    gtk_widget_destroy(window->widget);  // normally forgets the window through its destroy handler
    if (!windows_.empty() && windows_.begin()->second.get() == window) windows_.erase(windows_.begin());
  }
  if (context_) g_object_unref(context_);
}

Status GtkWebviewShell::start(ShellSetup setup) {
  if (!on_main_thread()) return wrong_thread();
  if (started_) return fail("the web-view shell is already started");
  setup_ = std::move(setup);
  if (auto made = create_context(); !made) return made;
  if (setup_.default_icon) {
    if (GdkPixbuf* icon = pixbuf_of(*setup_.default_icon)) {
      gtk_window_set_default_icon(icon);
      g_object_unref(icon);
    }
  }
  gdk_event_handler_set(dispatch_event, this, nullptr);
  grab_limit_ = GrabLimit::start(toolkit_x11_display());
  guard_key_second_passes();
  // The screen follows the owner of the compositing manager's selection, which can come and go.
  g_signal_connect(gdk_screen_get_default(), "composited-changed", G_CALLBACK(on_composited_changed), this);
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-xft-dpi", G_CALLBACK(on_dpi_notify), this);
  compositing_ = gdk_screen_is_composited(gdk_screen_get_default());
  started_ = true;
  return {};
}

bool GtkWebviewShell::compositing() const { return on_main_thread() && compositing_; }

void GtkWebviewShell::compositing_changed() {
  const bool now = gdk_screen_is_composited(gdk_screen_get_default());
  if (now == compositing_) return;
  compositing_ = now;
  deliver_to_all(dispatch_script(kCompositingChangedEvent, now ? "true" : "false"));
  // A faded backdrop is painted over white without a compositor (see the view holder).
  for (const auto& [label, window] : windows_) gtk_widget_queue_draw(window->holder);
}

// One context for every view: one network process, one data folder (so the page's local storage is
// the same in every window), and the shell's three protocols.
Status GtkWebviewShell::create_context() {
  const auto data_root = folders_.local_app_data();
  if (!data_root || setup_.data_folder_name.empty()) return fail("the web views have no data folder");
  const std::string data = (*data_root / setup_.data_folder_name).string();
  const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / setup_.data_folder_name).string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Without the private folder, or where it cannot hold the extension, byte replies all take the protocol.
  if (auto private_folder = folders_.private_temp()) {
    if (auto extensions = install_web_extension(*private_folder)) {
      webkit_web_context_set_web_extensions_directory(context_, extensions->c_str());
      fast_bytes_ = true;
    }
  }

  const std::string page(kPageScheme), invoke(kInvokeScheme), file(kFileScheme);
  webkit_web_context_register_uri_scheme(context_, page.c_str(), serve_page_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, invoke.c_str(), serve_invoke_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, file.c_str(), serve_file_scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  for (const std::string& scheme : {page, invoke, file}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  return {};
}

WebKitWebView* GtkWebviewShell::living_view_of(std::string_view web_process) const {
  for (const auto& [label, window] : windows_) {
    if (window->web_process == web_process) return window->view;
  }
  return nullptr;
}

Status GtkWebviewShell::create_window(const WindowOptions& options) {
  if (!on_main_thread()) return wrong_thread();
  if (!started_) return fail("the web-view shell is not started");
  if (!is_valid_window_label(options.label)) return fail(std::string(kInvalidLabelError));
  if (windows_.contains(options.label)) return fail("a window labelled " + options.label + " already exists");

  auto window = std::make_unique<Window>();
  window->label = options.label;
  window->web_process = options.web_process;
  window->transparent = options.transparent;
  window->composited = !options.transparent || options.composited;
  window->keep_above = options.keep_above;
  window->focusable = options.focusable;
  window->on_event = options.on_event;
  window->asked = {options.x.value_or(0), options.y.value_or(0), std::max(1, options.width), std::max(1, options.height)};
  window->position_asked = options.x && options.y;

  // A view related to a living one of its group shares that view's web process; the first of a group
  // starts a process of its own.
  WebKitSettings* settings = view_settings(options.transparent && window->composited);
  WebKitUserContentManager* manager = content_manager(options.label, invoke_key_, compositing_);
  WebKitWebView* related = living_view_of(options.web_process);
  GObject* view = related
                      ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                           settings, "user-content-manager", manager, nullptr))
                      : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings",
                                                           settings, "user-content-manager", manager, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  window->view = WEBKIT_WEB_VIEW(view);

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->widget = widget;
  window->page_scale = options.page_scale;
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  const ToolkitScale toolkit = toolkit_of(widget);
  apply_page_zoom(*window);
  const int width = toolkit_length(options.width, toolkit), height = toolkit_length(options.height, toolkit);
  gtk_window_set_title(gtk_window, options.title.c_str());
  gtk_window_set_default_size(gtk_window, width, height);
  GdkGeometry geometry{};
  int hints = 0;
  if (options.x && options.y) {
    gtk_window_move(gtk_window, toolkit_position(*options.x, toolkit), toolkit_position(*options.y, toolkit));
    // A position the program asks for is the user's own: the window manager keeps the window there
    // rather than placing it anew when it is mapped or resized.
    hints |= GDK_HINT_USER_POS;
  }
  if (options.min_width > 0 || options.min_height > 0) {
    geometry.min_width = options.min_width > 0 ? toolkit_length(options.min_width, toolkit) : 1;
    geometry.min_height = options.min_height > 0 ? toolkit_length(options.min_height, toolkit) : 1;
    hints |= GDK_HINT_MIN_SIZE;
    window->min_size = {options.min_width, options.min_height};
  }
  if (hints != 0) gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_decorated(gtk_window, options.decorations);
  gtk_window_set_resizable(gtk_window, options.resizable);
  hold_fixed_size(gtk_window, width, height);
  gtk_window_set_keep_above(gtk_window, options.keep_above);
  gtk_window_set_skip_taskbar_hint(gtk_window, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, options.skip_taskbar);
  gtk_window_set_focus_on_map(gtk_window, options.focused && options.focusable);
  gtk_window_set_accept_focus(gtk_window, options.focusable);
  if (options.transparent) make_transparent(widget, window->view);
  window->holder = view_holder_new();
  gtk_container_add(GTK_CONTAINER(window->holder), GTK_WIDGET(window->view));
  gtk_container_add(GTK_CONTAINER(widget), window->holder);
  gtk_widget_show(GTK_WIDGET(window->view));
  gtk_widget_show(window->holder);
  if (!window->composited) paint_view_over_backdrop(GTK_WIDGET(window->view));

  Window* raw = window.get();
  auto* link = new WindowCallbackData{this, raw};
  g_signal_connect_data(
      widget, "destroy", G_CALLBACK(on_destroy), link,
      [](gpointer data, GClosure*) { delete static_cast<WindowCallbackData*>(data); }, GConnectFlags{});
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), link);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), link);
  g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale_notify), link);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), link);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), link);
  g_signal_connect(widget, "map-event", G_CALLBACK(on_map_event), link);
  g_signal_connect_after(widget, "draw", G_CALLBACK(on_drawn), link);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(window->view, "button-press-event", G_CALLBACK(on_button_press), raw);
  g_signal_connect(window->view, "button-release-event", G_CALLBACK(on_button_release), raw);

  windows_.emplace(options.label, std::move(window));
  if (!options.page_later) start_page(*raw);
  if (options.visible) gtk_widget_show(widget);
  return {};
}

void GtkWebviewShell::window_destroyed(Window* window) {
  *window->alive = false;
  if (std::exchange(window->input_grabbed, false)) {
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window->widget))) gdk_seat_ungrab(seat);
  }
  if (backdrop_watch_) backdrop_watch_->window_going(site_of(*window));
  for (GdkEvent* event : std::exchange(window->held_events, {})) gdk_event_free(event);
  auto found = windows_.find(window->label);
  if (found == windows_.end() || found->second.get() != window) return;
  windows_.erase(found);
  if (windows_.empty() && !closing_down_ && setup_.exit_requested) setup_.exit_requested();
}

void GtkWebviewShell::focus_changed(Window* window, bool focused) {
  if (window->focused == focused) return;
  window->focused = focused;
  deliver(window->label, dispatch_script(kFocusChangedEvent, focused ? "true" : "false"));
}

void GtkWebviewShell::apply_page_zoom(Window& window) {
  webkit_web_view_set_zoom_level(window.view, page_zoom(toolkit_of(window.widget), window.page_scale));
}

// GTK notifies only real changes, so every notification reaches the page.
void GtkWebviewShell::scale_changed(Window* window) {
  apply_page_zoom(*window);
  const double scale = desktop_scale(toolkit_of(window->widget));
  deliver(window->label, dispatch_script(kScaleChangedEvent, number_text(scale)));
}

// WebKit follows the new DPI in every page by itself; each window's zoom follows with it.
void GtkWebviewShell::dpi_changed() {
  for (const auto& [label, window] : windows_) scale_changed(window.get());
}

// GTK reports every configure request; the owner hears only real moves and resizes.
void GtkWebviewShell::configured(Window* window, const GdkEventConfigure& event) {
  const GdkRectangle now{event.x, event.y, event.width, event.height};
  const std::optional<GdkRectangle> before = std::exchange(window->last_configure, now);
  settle_input(*window);
  if (!window->on_event) return;
  const WindowEventHandler handler = window->on_event;  // the handler may close the window
  const bool moved = !before || before->x != now.x || before->y != now.y;
  const bool resized = !before || before->width != now.width || before->height != now.height;
  if (moved) handler(WindowEvent::Moved);
  if (resized) handler(WindowEvent::Resized);
}

void GtkWebviewShell::mapped(Window* window) {
  window->on_screen = true;
  // A window asked to hold its input before it was on the screen could not grab it then: it does now,
  // before its owner hears that it is there and lets the input come.
  if (window->input_held && !in_place(*window)) grab_input(*window);
  if (window->on_event) window->on_event(WindowEvent::Mapped);
}

void GtkWebviewShell::drawn(Window* window) {
  if (!window->paint_awaited) return;
  // A frame of an earlier size (a parked window's last one) is not the frame the window is shown with.
  const int scale = toolkit_of(window->widget).window;
  if (gtk_widget_get_allocated_width(window->widget) * scale != window->asked.width ||
      gtk_widget_get_allocated_height(window->widget) * scale != window->asked.height) {
    return;
  }
  window->paint_awaited = false;
  if (backdrop_watch_) backdrop_watch_->window_drawn(site_of(*window));
  // Input that waited for the window's size goes to the page after this drawing, not inside it.
  (void)main_loop_.post([this, alive = window->alive, window] {
    if (*alive) settle_input(*window);
  });
  if (window->on_event) window->on_event(WindowEvent::Painted);
}

void GtkWebviewShell::close_requested(Window* window) {
  if (!window->on_event) {
    gtk_widget_destroy(window->widget);  // the destroy handler forgets the window
    return;
  }
  const WindowEventHandler handler = window->on_event;  // the handler may close the window
  handler(WindowEvent::CloseRequested);
}

Result<GtkWebviewShell::Window*> GtkWebviewShell::find(std::string_view label) const {
  if (!on_main_thread()) return fail(std::string(kWrongThreadError));
  auto found = windows_.find(label);
  if (found == windows_.end()) return fail("no window is labelled " + std::string(label));
  return found->second.get();
}

BackdropSite GtkWebviewShell::site_of(const Window& window) const {
  const bool shown = gtk_widget_get_visible(window.widget) && !window.invisible;
  return BackdropSite{window.label, window.holder, window.asked, shown, window.paint_awaited};
}

Result<BackdropSite> GtkWebviewShell::backdrop_site(std::string_view label) const {
  auto window = find(label);
  if (!window) return fail(window.error());
  return site_of(**window);
}

GtkWebviewShell::Window* GtkWebviewShell::window_of(WebKitWebView* view) const {
  if (!view) return nullptr;
  for (const auto& [label, window] : windows_) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

bool GtkWebviewShell::has_window(std::string_view label) const {
  return on_main_thread() && windows_.find(label) != windows_.end();
}

std::vector<std::string> GtkWebviewShell::labels() const {
  std::vector<std::string> out;
  if (!on_main_thread()) return out;
  for (const auto& [label, window] : windows_) out.push_back(label);
  return out;
}

std::optional<WindowState> GtkWebviewShell::window_state(std::string_view label) const {
  auto window = find(label);
  if (!window) return std::nullopt;
  const Window& w = **window;
  GtkWindow* gtk_window = GTK_WINDOW(w.widget);
  WindowState state;
  state.label = w.label;
  const char* title = gtk_window_get_title(gtk_window);
  state.title = title ? title : "";
  const ToolkitScale toolkit = toolkit_of(w.widget);
  state.scale_factor = desktop_scale(toolkit);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(gtk_window, &x, &y);
  gtk_window_get_size(gtk_window, &width, &height);
  state.x = x * toolkit.window;
  state.y = y * toolkit.window;
  state.width = width * toolkit.window;
  state.height = height * toolkit.window;
  state.visible = gtk_widget_get_visible(w.widget);
  state.focused = w.focused;
  state.decorations = gtk_window_get_decorated(gtk_window);
  state.resizable = gtk_window_get_resizable(gtk_window);
  state.min_width = w.min_size.first;
  state.min_height = w.min_size.second;
  state.transparent = w.transparent;
  state.composited = w.composited;
  state.page_repaints = w.page_repaints;
  state.keep_above = w.keep_above;
  state.skip_taskbar = gtk_window_get_skip_taskbar_hint(gtk_window);
  state.ignores_cursor = w.ignores_cursor;
  state.input_kept = w.input_kept;
  state.focusable = w.focusable;
  state.page_scale = webkit_web_view_get_zoom_level(w.view) * toolkit.window * toolkit.text;
  state.invisible = w.invisible;
  state.input_held = w.input_held;
  state.on_screen = w.on_screen;
  state.page_loaded = w.page_loaded;
  state.primary_button_changes = w.primary_button_changes;
  if (w.press && w.press->button == kPrimaryButton) {
    state.primary_press = PressPoint{static_cast<std::int32_t>(std::lround(w.press->x_root * toolkit.window)),
                                     static_cast<std::int32_t>(std::lround(w.press->y_root * toolkit.window))};
  }
  state.shape = w.shape;
  return state;
}

bool GtkWebviewShell::is_visible(std::string_view label) const {
  auto window = find(label);
  return window && gtk_widget_get_visible((*window)->widget);
}

std::optional<InnerSize> GtkWebviewShell::given_size(std::string_view label) const {
  auto window = find(label);
  if (!window) return std::nullopt;
  return InnerSize{(*window)->asked.width, (*window)->asked.height};
}

Status GtkWebviewShell::place(std::string_view label, std::int32_t x, std::int32_t y) {
  auto window = find(label);
  if (!window) return fail(window.error());
  const ToolkitScale toolkit = toolkit_of((*window)->widget);
  gtk_window_move(GTK_WINDOW((*window)->widget), toolkit_position(x, toolkit), toolkit_position(y, toolkit));
  (*window)->asked.x = x;
  (*window)->asked.y = y;
  (*window)->position_asked = true;
  if (backdrop_watch_) backdrop_watch_->window_changed(site_of(**window));
  return {};
}

Status GtkWebviewShell::resize(std::string_view label, std::int32_t width, std::int32_t height) {
  auto window = find(label);
  if (!window) return fail(window.error());
  if (width < 1 || height < 1) return fail("a window needs a width and a height of at least one pixel");
  const ToolkitScale toolkit = toolkit_of((*window)->widget);
  GtkWindow* gtk_window = GTK_WINDOW((*window)->widget);
  const int logical_width = toolkit_length(width, toolkit), logical_height = toolkit_length(height, toolkit);
  gtk_window_set_default_size(gtk_window, logical_width, logical_height);
  hold_fixed_size(gtk_window, logical_width, logical_height);
  gtk_window_resize(gtk_window, logical_width, logical_height);
  const bool same_size = (*window)->asked.width == width && (*window)->asked.height == height;
  (*window)->asked.width = width;
  (*window)->asked.height = height;
  if (!same_size) (*window)->paint_awaited = true;
  if (backdrop_watch_) backdrop_watch_->window_changed(site_of(**window));
  return {};
}

Status GtkWebviewShell::show(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  if (!gtk_widget_get_visible((*window)->widget)) (*window)->paint_awaited = true;
  gtk_widget_show((*window)->widget);
  // A window manager forgets the state of a window it no longer manages: one kept above asks again
  // each time it is shown.
  if ((*window)->keep_above) gtk_window_set_keep_above(GTK_WINDOW((*window)->widget), TRUE);
  if (backdrop_watch_) backdrop_watch_->window_changed(site_of(**window));
  return {};
}

// A window asks to be focused as it maps unless told otherwise (its user time is then 0), which the
// window manager reads when it maps the window: the request is left out for this one mapping.
Status GtkWebviewShell::show_unfocused(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  GtkWindow* gtk_window = GTK_WINDOW((*window)->widget);
  const gboolean focus_on_map = gtk_window_get_focus_on_map(gtk_window);
  gtk_window_set_focus_on_map(gtk_window, FALSE);
  Status shown = show(label);
  gtk_window_set_focus_on_map(gtk_window, focus_on_map);
  return shown;
}

Status GtkWebviewShell::hide(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  end_grab(**window);  // a hidden window holds nothing: the rest of the desktop gets its input back
  (*window)->on_screen = false;
  gtk_widget_hide((*window)->widget);
  if (backdrop_watch_) backdrop_watch_->window_hidden(site_of(**window));
  return {};
}

Status GtkWebviewShell::focus(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  gtk_window_present(GTK_WINDOW((*window)->widget));
  gtk_widget_grab_focus(GTK_WIDGET((*window)->view));
  return {};
}

Status GtkWebviewShell::set_title(std::string_view label, std::string_view title) {
  auto window = find(label);
  if (!window) return fail(window.error());
  gtk_window_set_title(GTK_WINDOW((*window)->widget), std::string(title).c_str());
  return {};
}

Status GtkWebviewShell::set_decorations(std::string_view label, bool on) {
  auto window = find(label);
  if (!window) return fail(window.error());
  gtk_window_set_decorated(GTK_WINDOW((*window)->widget), on);
  return {};
}

Status GtkWebviewShell::set_keep_above(std::string_view label, bool on) {
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->keep_above = on;
  gtk_window_set_keep_above(GTK_WINDOW((*window)->widget), on);
  // Over a window that came to the top beneath it (one the user clicked through it), too.
  GdkWindow* native = gtk_widget_get_window((*window)->widget);
  if (on && native && gdk_window_is_visible(native)) gdk_window_raise(native);
  return {};
}

Status GtkWebviewShell::raise(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  // A request to the window manager, which stacks the frame that holds the window.
  if (GdkWindow* native = gtk_widget_get_window((*window)->widget)) gdk_window_raise(native);
  return {};
}

Status GtkWebviewShell::set_skip_taskbar(std::string_view label, bool on) {
  auto window = find(label);
  if (!window) return fail(window.error());
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW((*window)->widget), on);
  gtk_window_set_skip_pager_hint(GTK_WINDOW((*window)->widget), on);
  return {};
}

Status GtkWebviewShell::give_keyboard_focus(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  GtkWidget* widget = (*window)->widget;
  if ((*window)->invisible || !gtk_widget_get_visible(widget)) return {};
  if (set_x11_input_focus(widget)) gtk_widget_grab_focus(GTK_WIDGET((*window)->view));
  return {};
}

Status GtkWebviewShell::set_invisible(std::string_view label, bool on) {
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->invisible = on;
  apply_visible_shape(**window);
  if (backdrop_watch_) backdrop_watch_->window_changed(site_of(**window));
  return {};
}

void GtkWebviewShell::start_page(Window& window) {
  window.page_loaded = true;
  const std::string address(kPageAddress);
  webkit_web_view_load_uri(window.view, address.c_str());
}

Status GtkWebviewShell::load_page(std::string_view label) {
  if (!on_main_thread()) return wrong_thread();
  auto window = find(label);
  if (!window) return fail(window.error());
  if (!(*window)->page_loaded) start_page(**window);
  return {};
}

Status GtkWebviewShell::set_shape(std::string_view label, std::optional<std::vector<WindowRect>> visible) {
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->shape = std::move(visible);
  apply_visible_shape(**window);
  return {};
}

Status GtkWebviewShell::set_ignore_cursor_events(std::string_view label, bool on) {
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->ignores_cursor = on;
  apply_input_shape(**window);
  return {};
}

Status GtkWebviewShell::set_input_kept(std::string_view label, std::vector<WindowRect> kept) {
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->input_kept = std::move(kept);
  if ((*window)->ignores_cursor) apply_input_shape(**window);
  return {};
}

Status GtkWebviewShell::set_focusable(std::string_view label, bool on) {
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->focusable = on;
  gtk_window_set_accept_focus(GTK_WINDOW((*window)->widget), on);
  return {};
}

Status GtkWebviewShell::start_dragging(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  const auto& press = (*window)->press;
  if (!press) return fail("no pointer button is held down on the window");
  gtk_window_begin_move_drag(GTK_WINDOW((*window)->widget), static_cast<int>(press->button),
                             static_cast<int>(press->x_root), static_cast<int>(press->y_root), press->time);
  return {};
}

Status GtkWebviewShell::request_close(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  close_requested(*window);
  return {};
}

Status GtkWebviewShell::close(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  gtk_widget_destroy((*window)->widget);  // the destroy handler forgets the window
  return {};
}

// The engine keeps a page that is not composited in a picture of the view's size, which it makes anew
// only when the view's size changes. A moment at one pixel less and back, both before the next frame,
// has it made anew from a full paint of the page: what a part turned see-through had left is gone.
Status GtkWebviewShell::repaint_page(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  if ((*window)->composited) return {};
  GtkWidget* view = GTK_WIDGET((*window)->view);
  if (!gtk_widget_get_realized(view)) return {};
  GtkAllocation whole;
  gtk_widget_get_allocation(view, &whole);
  GtkAllocation less = whole;
  less.height = std::max(1, whole.height - 1);
  gtk_widget_size_allocate(view, &less);
  gtk_widget_size_allocate(view, &whole);
  ++(*window)->page_repaints;
  return {};
}

std::optional<std::uint64_t> GtkWebviewShell::native_handle(std::string_view label) const {
  auto window = find(label);
  if (!window) return std::nullopt;
  return x11_window_id((*window)->widget);
}

std::vector<MonitorInfo> GtkWebviewShell::monitors() const {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!on_main_thread() || !display) return out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const ToolkitScale toolkit = toolkit_of(monitor);
    const int scale = toolkit.window;
    const char* model = gdk_monitor_get_model(monitor);
    out.push_back({model ? model : "", area.x * scale, area.y * scale, area.width * scale, area.height * scale,
                   desktop_scale(toolkit)});
  }
  return out;
}

Status GtkWebviewShell::emit(std::string_view event, std::string payload_json) {
  if (!is_valid_event_name(event)) return fail(std::string(kInvalidEventNameError));
  std::string script = dispatch_script(event, payload_json);
  if (on_main_thread()) {
    deliver_to_all(script);
    return {};
  }
  return main_loop_.post([this, alive = std::weak_ptr<int>(lifetime_), script = std::move(script)] {
    if (alive.lock()) deliver_to_all(script);
  });
}

Status GtkWebviewShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  if (!is_valid_event_name(event)) return fail(std::string(kInvalidEventNameError));
  std::string script = dispatch_script(event, payload_json);
  if (on_main_thread()) {
    deliver(std::string(label), script);
    return {};
  }
  return main_loop_.post(
      [this, alive = std::weak_ptr<int>(lifetime_), label = std::string(label), script = std::move(script)] {
        if (alive.lock()) deliver(label, script);
      });
}

// Runs in the page's own world, where the bridge lives; a window without a listener ignores it. A
// window whose page comes later has no one to hear it, and running a script would start its web
// process.
void GtkWebviewShell::deliver(const std::string& label, const std::string& script) {
  auto found = windows_.find(label);
  if (found == windows_.end() || !found->second->page_loaded) return;
  webkit_web_view_evaluate_javascript(found->second->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkWebviewShell::deliver_to_all(const std::string& script) {
  for (const auto& [label, window] : windows_) deliver(label, script);
}

}  // namespace tovenix::platform::linux
