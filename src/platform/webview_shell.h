#pragma once
// Web-view windows with a label, the page bridge, host events, and the page and file protocols.
//
// Every window shows the application's own page, served from memory by the page protocol. A window's
// label is fixed when it is created: it tells the page which view to show and tells the host which
// window a command came from (the shell takes it from the web view that made the call, never from the
// page). Each command call of a page goes to the one command handler the application registers; host
// events reach pages by label.
//
// Threads: GTK and WebKit are single-threaded, so every method runs on the main thread only (the
// thread that made the shell) and fails with kWrongThreadError elsewhere. The exceptions are `emit`
// and `emit_to`, which may be called from any thread and deliver on the main thread.
//
// The frozen picture a window may paint beneath its page is a service of its own over these windows
// (window_backdrop.h).
//
// Geometry is in physical pixels of the screen: positions are the outer top-left corner, sizes are the
// inner (page) size. How logical, page and physical pixels relate is one rule (platform/window_scale.h),
// which the shell applies to every window.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "base/rgba_image.h"
#include "platform/page_bridge.h"
#include "platform/window_scale.h"

namespace tovenix::platform {

// The program's one picture type (base/rgba_image.h): a grabbed frame reaches the window as it is.
using RgbaImage = tovenix::RgbaImage;

// One page file as the page protocol sends it.
struct PageAsset {
  std::string bytes;
  std::string content_type;
};

// The shell's asset provider: what the page protocol serves.
class PageAssets {
 public:
  virtual ~PageAssets() = default;
  // The file for one request, given the address behind the protocol's origin (for example
  // "/assets/index-1a2b3c4d.js?v=1"); none when nothing can be served.
  virtual std::optional<PageAsset> serve(std::string_view request_path) const = 0;
};

// How the file protocol answers one request, decided before any byte is read.
struct FilePlan {
  int status = 403;             // 200, 206, 403, 404 or 416
  std::filesystem::path file;   // the canonical file to send (200 and 206)
  std::uint64_t offset = 0;     // first byte sent
  std::uint64_t length = 0;     // bytes sent
  std::uint64_t file_size = 0;  // size of the whole file when it was inspected
  std::string content_type;
};

// The file protocol's policy: which local files a page may load, and which of their bytes.
class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // `path` is the local path the page asked for; `range` the request's Range header, if it had one.
  virtual FilePlan plan(std::string_view path, std::optional<std::string_view> range) const = 0;
};

// What the window manager or the user did to a window, as the window's own watcher hears it.
enum class WindowEvent {
  Moved,           // the outer position changed
  Resized,         // the inner size changed
  CloseRequested,  // the user or the page asked to close it (see `request_close`); it stays until closed
  Mapped,          // the window went on the screen
  Painted,         // the window drew its first frame after it was shown or resized
};
using WindowEventHandler = std::function<void(WindowEvent)>;

// What the X11 protocol carries for a window: positions and sizes are 16-bit quantities, so a window
// larger or further out than these cannot be asked for.
inline constexpr std::int32_t kMinWindowPosition = -32768;
inline constexpr std::int32_t kMaxWindowPosition = 32767;
inline constexpr std::int32_t kMaxWindowExtent = 32767;

struct WindowOptions {
  std::string label{};
  std::string title{};
  // The outer top-left corner; the window manager places a window without one.
  std::optional<std::int32_t> x{}, y{};
  std::int32_t width = 800;
  std::int32_t height = 600;
  // The least inner size the user may give a resizable window; 0 sets no limit.
  std::int32_t min_width = 0, min_height = 0;
  bool visible = true;
  bool focused = true;  // takes focus when shown
  bool decorations = true;
  bool resizable = true;
  // A transparent window and page: whatever lies behind shows through where the page paints nothing.
  bool transparent = false;
  // For a transparent window: its page is composited, as a page that turns parts see-through needs
  // (see `WebviewShell::repaint_page`). Off, the page costs a fraction of the memory (no layers and
  // buffers of the window's size), for a window whose page paints little over a backdrop (a pin).
  bool composited = true;
  bool keep_above = false;
  bool skip_taskbar = false;
  // Whether the window may take the keyboard focus at all (a click on it included).
  bool focusable = true;
  // Physical pixels per page (CSS) pixel. 0 is the desktop's scale, so that a page's pixels are the
  // logical pixels its window was sized in; a window whose page must keep another scale sets it here.
  double page_scale = 0;
  // Views with the same name share one web process; the process ends with the last of them. On a
  // machine that composites pages in software, a web process keeps the memory a closed view used
  // until it ends, so windows that come and go in numbers (the capture overlay, pins) get their own.
  std::string web_process{};
  // Made without its page: the window holds no page, and so starts no web process, until
  // `WebviewShell::load_page`. A web process costs more than a hundred megabytes while it lives; a
  // window that waits long for its use can start its page when that use comes.
  bool page_later = false;
  // Called on the main thread for the window's events. With a handler, a close request is only
  // reported: the handler decides whether to close the window. Without one, the window closes
  // (`WebviewShell::request_close` holds that rule).
  WindowEventHandler on_event{};
};

// A point on the screen in physical pixels.
struct PressPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const PressPoint&) const = default;
};

struct WindowState {
  std::string label;
  std::string title;
  std::int32_t x = 0, y = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t min_width = 0, min_height = 0;  // see `WindowOptions::min_width`
  double scale_factor = 1;  // physical pixels per logical pixel: the desktop's scale
  bool visible = false;
  bool focused = false;
  bool decorations = true;
  bool resizable = true;
  bool transparent = false;
  bool composited = true;  // see `WindowOptions::composited`
  std::uint64_t page_repaints = 0;  // calls of `repaint_page` that had the page painted afresh
  bool keep_above = false;
  bool skip_taskbar = false;
  bool ignores_cursor = false;
  std::vector<WindowRect> input_kept;  // see `WebviewShell::set_input_kept`
  bool focusable = true;
  double page_scale = 1.0;  // physical pixels per page pixel in force (page sizes convert with it)
  bool invisible = false;  // shown, but none of its pixels reach the screen
  bool input_held = false;  // see `hold_input`
  // The window manager has put the shown window on the screen (its map came) and it was not hidden
  // since: input aimed at it, or at its grab while it holds its input, reaches it. A window just shown
  // is not there yet, and input that comes meanwhile goes to what lies beneath.
  bool on_screen = false;
  bool page_loaded = false;  // false until `load_page` for a window made with `page_later`
  // Presses and releases of the primary pointer button handed to the page since the window was made.
  // A web view hands keys and pointer buttons to its page through separate queues, so under load a key
  // can reach the page before the presses that came ahead of it; a page that counts the presses it has
  // seen can wait for the rest.
  std::uint64_t primary_button_changes = 0;
  // Where the primary pointer button went down on the window's page, in physical screen pixels, while
  // it is held there; none otherwise. A drag that the page starts once the pointer has gone some way
  // starts from here, not from where the pointer is by the time the page asks.
  std::optional<PressPoint> primary_press;
  std::optional<std::vector<WindowRect>> shape;  // see `WebviewShell::set_shape`
};

// A window's inner size in physical pixels.
struct InnerSize {
  std::int32_t width = 0, height = 0;
  bool operator==(const InnerSize&) const = default;
};

struct MonitorInfo {
  std::string name;
  std::int32_t x = 0, y = 0;
  std::int32_t width = 0, height = 0;
  double scale_factor = 1;  // physical pixels per logical pixel: the desktop's scale
};

// Everything the shell takes from the application before its first window.
struct ShellSetup {
  // The application identifier: names the folder under the local data folder where the web views keep
  // their data (local storage is shared by every window).
  std::string data_folder_name;
  std::shared_ptr<const PageAssets> assets;
  std::shared_ptr<const FileAccess> files;
  // The icon of every window that sets none of its own.
  std::optional<RgbaImage> default_icon;
  // Gets every command call of every page, on the main thread.
  CommandHandler commands;
  // The last window has closed: an exit request without a code, which the application may refuse.
  std::function<void()> exit_requested;
};

inline constexpr std::string_view kWrongThreadError = "the web-view shell is used only on the main thread";
inline constexpr std::string_view kInvalidEventNameError =
    "invalid event name: use only letters, digits and the characters - / : _";
inline constexpr std::string_view kInvalidLabelError =
    "invalid window label: use only letters, digits and the characters - / : _";

// Sent by the shell to one window when it gains (payload true) or loses (false) the keyboard focus.
inline constexpr std::string_view kFocusChangedEvent = "shell:focus-changed";
// Sent by the shell to one window when its scale factor changes (payload: the new factor, a number),
// for example when the desktop's DPI or the window's monitor changes.
inline constexpr std::string_view kScaleChangedEvent = "shell:scale-changed";
// Sent by the shell to every window when a compositing manager starts or stops (payload true or false).
// The shell also marks each page's root element with it (`data-compositing` "on" or "off"), so that
// without one a page draws opaque forms where transparent pixels would show black.
inline constexpr std::string_view kCompositingChangedEvent = "shell:compositing-changed";

// The rule for event names and window labels: not empty, only ASCII letters, digits, '-', '/', ':', '_'.
constexpr bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}
constexpr bool is_valid_window_label(std::string_view label) { return is_valid_event_name(label); }

class WebviewShell {
 public:
  virtual ~WebviewShell() = default;

  // Takes the page, the file policy, the icon and the handlers. Called once, before the first window.
  virtual Status start(ShellSetup setup) = 0;

  // Creates a window showing the page; fails when the label is taken or breaks the label rule.
  virtual Status create_window(const WindowOptions& options) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::optional<WindowState> window_state(std::string_view label) const = 0;
  // Whether the window is shown (`WindowState::visible`); false when there is none. Unlike the whole
  // state it asks the window system nothing, so timers may call it often.
  virtual bool is_visible(std::string_view label) const = 0;
  // The inner size the program last gave the window: when it was made, or by `resize` (a page's own
  // `set_size` included); none without the window. Like `is_visible` it asks the window system nothing.
  virtual std::optional<InnerSize> given_size(std::string_view label) const = 0;
  virtual std::vector<std::string> labels() const = 0;

  virtual Status place(std::string_view label, std::int32_t x, std::int32_t y) = 0;
  virtual Status resize(std::string_view label, std::int32_t width, std::int32_t height) = 0;
  virtual Status show(std::string_view label) = 0;
  // Shows the window as `show` does, but without the focus a window manager gives a window as it maps
  // it: the window that has the keyboard keeps it (a screen-wide capture over the one shown).
  virtual Status show_unfocused(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  // Shows the window if needed, raises it and gives it the keyboard focus.
  virtual Status focus(std::string_view label) = 0;
  // Gives the keyboard focus to a window the user can see, without showing, raising or moving it; a
  // hidden or invisible window is left as it is.
  virtual Status give_keyboard_focus(std::string_view label) = 0;
  // Invisible: the window stays shown, its page keeps running and drawing, but none of its pixels reach
  // the screen, with or without a compositor. Showing it again costs nothing.
  virtual Status set_invisible(std::string_view label, bool on) = 0;
  // Held (on): the pointer and keyboard input that comes to the window waits, in order, instead of
  // reaching a page that may not listen yet; turned off, all of it reaches the page as it came. A
  // window that closes drops what it held.
  virtual Status hold_input(std::string_view label, bool on) = 0;
  // Has a page that is not composited (`WindowOptions::composited` off) painted afresh, all of it:
  // such a page's engine blends every repaint over what it painted before, so a part the page turned
  // see-through (a menu closed) stays on the screen and a translucent one (a glow faded) grows denser
  // until then. Nothing for a composited page.
  virtual Status repaint_page(std::string_view label) = 0;
  // Starts loading the page of a window made with `WindowOptions::page_later`; nothing for a window
  // whose page is loaded or loading.
  virtual Status load_page(std::string_view label) = 0;
  virtual Status set_title(std::string_view label, std::string_view title) = 0;
  virtual Status set_decorations(std::string_view label, bool on) = 0;
  // Kept above (on): above every window that is not, again on each show (a window manager forgets the
  // state of a hidden window); turned on for a shown window, it also comes to the top, over a window
  // that rose beneath it.
  virtual Status set_keep_above(std::string_view label, bool on) = 0;
  // Brings the window to the top of its layer (a window kept above over the others kept above): a
  // window that moves to lie by another, which may have come later, is then not cut by it.
  virtual Status raise(std::string_view label) = 0;
  virtual Status set_skip_taskbar(std::string_view label, bool on) = 0;
  // Lets pointer input pass through the window to whatever lies beneath it.
  virtual Status set_ignore_cursor_events(std::string_view label, bool on) = 0;
  // Where the window goes on taking pointer input while it lets the rest through (physical pixels from
  // its top left; none by default). The system decides each press by it, as the press comes.
  virtual Status set_input_kept(std::string_view label, std::vector<WindowRect> kept) = 0;
  // Whether the window may take the keyboard focus; a window that may not is never activated by a click.
  virtual Status set_focusable(std::string_view label, bool on) = 0;
  // Starts moving the window with the pointer button the page last saw pressed.
  virtual Status start_dragging(std::string_view label) = 0;
  // Destroys the window and its page. When it was the last one, `exit_requested` follows.
  virtual Status close(std::string_view label) = 0;
  // The one rule for a request to close a window, whoever makes it: the window manager's close button
  // and Alt+F4 come here as the page's own "close" does. A window with an event handler reports
  // `WindowEvent::CloseRequested` to it and stays, for its owner to hide or close; any other window is
  // destroyed as `close` does.
  virtual Status request_close(std::string_view label) = 0;
  // The native window id (an X11 window), once the window exists on the screen.
  virtual std::optional<std::uint64_t> native_handle(std::string_view label) const = 0;

  virtual std::vector<MonitorInfo> monitors() const = 0;

  // Whether a compositing manager runs, so that transparent pixels show what lies behind a window.
  // Without one they show black: a window that must show the live screen through a hole gives itself
  // a shape instead (`set_shape`).
  virtual bool compositing() const = 0;
  // Limits the window to `visible` (rectangles in physical pixels inside the window); none is the whole
  // window. Outside the shape the screen beneath shows, with or without a compositor.
  virtual Status set_shape(std::string_view label, std::optional<std::vector<WindowRect>> visible) = 0;

  // Host events, `payload_json` being one JSON text. Any thread; delivery happens on the main thread.
  // An invalid event name fails with kInvalidEventNameError and nothing is sent.
  virtual Status emit(std::string_view event, std::string payload_json) = 0;
  virtual Status emit_to(std::string_view label, std::string_view event, std::string payload_json) = 0;
};

// The window of `width` x `height` without `hole`: up to four rectangles round it.
inline std::vector<WindowRect> shape_around(std::int32_t width, std::int32_t height, WindowRect hole) {
  const std::int32_t left = std::clamp(hole.x, 0, width), top = std::clamp(hole.y, 0, height);
  const std::int32_t right = std::clamp(hole.x + std::max(hole.width, 0), left, width);
  const std::int32_t bottom = std::clamp(hole.y + std::max(hole.height, 0), top, height);
  std::vector<WindowRect> parts;
  const auto add = [&parts](WindowRect r) {
    if (r.width > 0 && r.height > 0) parts.push_back(r);
  };
  add({0, 0, width, top});
  add({0, bottom, width, height - bottom});
  add({0, top, left, bottom - top});
  add({right, top, width - right, bottom - top});
  return parts;
}

// The desktop's scale where a new window opens (the first monitor's): physical pixels per logical one.
inline double new_window_scale(const WebviewShell& shell) {
  const std::vector<MonitorInfo> monitors = shell.monitors();
  return monitors.empty() ? 1.0 : page_scale_for({}, monitors.front().scale_factor);
}

}  // namespace tovenix::platform
