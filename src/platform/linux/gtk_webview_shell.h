#pragma once
// The web-view shell on GTK 3 and WebKitGTK: one GtkWindow with one WebKitWebView per label.
//
// All views share one WebKitWebContext (one network process, one data folder, so local storage is
// shared) and every view is created related to a living one, so they share one web process: a window
// then costs a few megabytes instead of a process of its own. The page is served from memory on the
// "tovenix" scheme; commands arrive as POST requests on the "tovenix-ipc" scheme and local files on
// the "tovenix-file" scheme. The shell answers only its own windows' pages: the calling window is the
// web view that made the request, the request must come from the page origin with this process's
// invoke key, and no view may navigate away from the page origin.
//
// Each view sits in a holder (webview_backdrop.h) that sizes the window exactly and may paint a frozen
// picture beneath the page, which the backdrop service (gtk_window_backdrop.h) gives it. Byte replies of a megabyte or more reach the page through a web-process
// extension that the program carries and installs in its private folder (webview_fast_bytes.h).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/webview_cover.h"
#include "platform/linux/x11_grab_limit.h"
#include "platform/platform.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _GdkEventConfigure GdkEventConfigure;
typedef union _GdkEvent GdkEvent;
typedef struct _cairo_surface cairo_surface_t;

namespace tovenix::platform::linux {

// What the backdrop service (gtk_window_backdrop.h) reads of one shell window: the holder that paints
// its picture, where the program put it, and whether it is on the screen waiting for its own first
// frame at that size (which a native cover may stand in for until then).
struct BackdropSite {
  std::string label;
  GtkWidget* holder = nullptr;
  CoverRect asked;     // the place and size the program last gave the window, physical pixels
  bool shown = false;  // shown and not invisible
  bool paint_awaited = false;
};

// What the backdrop service hears of the shell's windows, on the main thread, as it happens.
class BackdropWatch {
 public:
  virtual ~BackdropWatch() = default;
  // The window was shown, moved, resized or made visible or invisible.
  virtual void window_changed(const BackdropSite& window) = 0;
  virtual void window_hidden(const BackdropSite& window) = 0;
  // The window drew its first frame at its size (inside the drawing: the frame reaches the server
  // once it is over).
  virtual void window_drawn(const BackdropSite& window) = 0;
  // The window is being destroyed, its holder still with it.
  virtual void window_going(const BackdropSite& window) = 0;
};

// The real backend; `platform` holds the services built before it (main loop, folders). Initialises
// GTK; without a display to connect to there is no shell and the result is null.
class GtkWebviewShell;
std::unique_ptr<GtkWebviewShell> make_webview_shell(Platform& platform);

class GtkWebviewShell final : public WebviewShell {
 public:
  // Call on the main thread, after GTK is initialised.
  GtkWebviewShell(MainLoop& main_loop, const Folders& folders);
  ~GtkWebviewShell() override;
  GtkWebviewShell(const GtkWebviewShell&) = delete;
  GtkWebviewShell& operator=(const GtkWebviewShell&) = delete;

  Status start(ShellSetup setup) override;
  Status create_window(const WindowOptions& options) override;
  bool has_window(std::string_view label) const override;
  std::optional<WindowState> window_state(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  std::optional<InnerSize> given_size(std::string_view label) const override;
  std::vector<std::string> labels() const override;
  Status place(std::string_view label, std::int32_t x, std::int32_t y) override;
  Status resize(std::string_view label, std::int32_t width, std::int32_t height) override;
  Status show(std::string_view label) override;
  Status show_unfocused(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status focus(std::string_view label) override;
  Status set_title(std::string_view label, std::string_view title) override;
  Status set_decorations(std::string_view label, bool on) override;
  Status set_keep_above(std::string_view label, bool on) override;
  Status raise(std::string_view label) override;
  Status set_skip_taskbar(std::string_view label, bool on) override;
  Status set_ignore_cursor_events(std::string_view label, bool on) override;
  Status set_input_kept(std::string_view label, std::vector<WindowRect> kept) override;
  Status set_focusable(std::string_view label, bool on) override;
  Status give_keyboard_focus(std::string_view label) override;
  Status set_invisible(std::string_view label, bool on) override;
  Status hold_input(std::string_view label, bool on) override;
  Status repaint_page(std::string_view label) override;
  Status load_page(std::string_view label) override;
  Status start_dragging(std::string_view label) override;
  Status close(std::string_view label) override;
  Status request_close(std::string_view label) override;
  std::optional<std::uint64_t> native_handle(std::string_view label) const override;
  std::vector<MonitorInfo> monitors() const override;
  bool compositing() const override;
  Status set_shape(std::string_view label, std::optional<std::vector<WindowRect>> visible) override;
  Status emit(std::string_view event, std::string payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string payload_json) override;

  // One window and its state; public for the GTK callbacks in this backend's files.
  struct Window;

  // The backdrop service's way to the windows: what it reads of one, and the one watch that hears of
  // them all (none stops it; the watch must stop before it goes).
  Result<BackdropSite> backdrop_site(std::string_view label) const;
  void watch_backdrops(BackdropWatch* watch) { backdrop_watch_ = watch; }

  // The protocol handlers (webview_page_scheme.cpp, webview_invoke_scheme.cpp).
  void serve_page(WebKitURISchemeRequest* request);
  void serve_file(WebKitURISchemeRequest* request);
  void serve_invoke(WebKitURISchemeRequest* request);

  // GTK callbacks.
  void window_destroyed(Window* window);
  void focus_changed(Window* window, bool focused);
  void scale_changed(Window* window);
  void dpi_changed();
  void compositing_changed();
  void configured(Window* window, const GdkEventConfigure& event);
  // A close request from the window manager or the page: reported to the handler, else the window goes.
  void close_requested(Window* window);
  // Takes an input event for a window that holds its input; false for any other event, which it may
  // aim at the view first (webview_input_hold.cpp, as the rest of the hold).
  bool held(GdkEvent* event);
  // The window went on the screen; it drew a frame.
  void mapped(Window* window);
  void drawn(Window* window);

 private:
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  Result<Window*> find(std::string_view label) const;
  Window* window_of(WebKitWebView* view) const;
  WebKitWebView* living_view_of(std::string_view web_process) const;
  // Loads the program's page into the window's view (see `WindowOptions::page_later`).
  void start_page(Window& window);
  Status create_context();
  void apply_page_zoom(Window& window);
  // Whether the window is on the screen where and as large as it was last asked to be.
  bool in_place(const Window& window) const;
  // Holds the pointer and keyboard for a window that is not in place yet, until it is and has drawn
  // at its size (`settle_input`), is hidden, or a short while has passed.
  void grab_input(Window& window);
  void grab_keyboard_when_free(Window& window, std::uint64_t grab);
  void end_grab(Window& window);
  // Once the window is in place and drawn at its size: ends its grab and, when it no longer holds its
  // input, hands over what waits.
  void settle_input(Window& window);
  // Gives the page the input events held for it, in order, each aimed at the view where it now is.
  void hand_over_held(Window& window);
  // A pointer event the window's grab took, read after the grab ended, goes to the view beneath it.
  void aim_grab_tail_at_view(const Window& window, GdkEvent* event);
  void deliver(const std::string& label, const std::string& script);
  void deliver_to_all(const std::string& script);
  BackdropSite site_of(const Window& window) const;

  MainLoop& main_loop_;
  const Folders& folders_;
  const std::thread::id main_thread_;
  const std::string invoke_key_;
  ShellSetup setup_;
  bool started_ = false;
  bool closing_down_ = false;
  // Whether the web processes load the extension that carries large byte replies.
  bool fast_bytes_ = false;
  bool compositing_ = false;
  WebKitWebContext* context_ = nullptr;
  // Work posted to the main loop holds a weak reference to this, so it does nothing after the shell is gone.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  BackdropWatch* backdrop_watch_ = nullptr;
  // The grabs any window made, numbered across windows, and the limit that ends each off the main
  // thread (none where the toolkit's connection cannot be shared with a thread).
  std::uint64_t grabs_made_ = 0;
  std::unique_ptr<GrabLimit> grab_limit_;
};

}  // namespace tovenix::platform::linux
