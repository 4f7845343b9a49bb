#include "platform/linux/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "base/panic.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_monitors.h"
#include "platform/linux/x11_sources.h"

// Xlib's macro would rewrite the program's own Status below.
#undef Status

namespace tovenix::platform::linux {
namespace {

// Watches the screen for changes on an X connection of its own, read by a GLib source on the default
// main context, so the handler runs on the main thread. RandR reports a new screen size and changed
// CRTCs; a monitor added or removed by hand (xrandr --setmonitor) shows only as a reconfiguration of
// the root window, so that is watched as well.
class ChangeWatch {
 public:
  // Called on the main thread before anything else for every batch of events that may change the
  // monitors, their DPI (the resource database) or the work area.
  using StaleHandler = std::function<void()>;

  static Result<std::unique_ptr<ChangeWatch>> start(Display::DisplayChangeHandler handler, StaleHandler stale) {
    std::unique_ptr<X11Connection> connection = X11Connection::open();
    if (!connection) return fail("no X display to watch for display changes");
    ::Display* display = connection->get();
    int event_base = -1, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) event_base = -1;
    connection->clear_error();
    XSelectInput(display, connection->root(), StructureNotifyMask | PropertyChangeMask);
    const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
    const Atom work_area = XInternAtom(display, "_NET_WORKAREA", False);
    if (event_base >= 0) XRRSelectInput(display, connection->root(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
    if (auto error = connection->sync_error()) {
      return fail("display changes cannot be watched: " + connection->error_text(*error));
    }
    auto watch = std::unique_ptr<ChangeWatch>(new ChangeWatch(std::move(connection), event_base, std::move(handler)));
    watch->stale_ = std::move(stale);
    watch->stale_atoms_ = {resources, work_area};
    const auto condition = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR);
    watch->source_id_ = g_unix_fd_add(ConnectionNumber(display), condition, &ChangeWatch::on_readable, watch.get());
    return watch;
  }

  ~ChangeWatch() {
    if (source_id_) g_source_remove(source_id_);
  }
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  void set_handler(Display::DisplayChangeHandler handler) { handler_ = std::move(handler); }

 private:
  ChangeWatch(std::unique_ptr<X11Connection> connection, int event_base, Display::DisplayChangeHandler handler)
      : connection_(std::move(connection)), event_base_(event_base), handler_(std::move(handler)) {}

  static gboolean on_readable(gint, GIOCondition condition, gpointer data) {
    auto* self = static_cast<ChangeWatch*>(data);
    if (condition & (G_IO_HUP | G_IO_ERR)) {
      self->source_id_ = 0;  // the server has gone: nothing more will come
      return G_SOURCE_REMOVE;
    }
    run_guarded([self] { self->deliver(); });
    return G_SOURCE_CONTINUE;
  }

  // Reads every event that has arrived and calls the handler once per batch that held a change of the
  // screen (a change of the resources or the work area only makes the kept values stale), with
  // the size read after the batch. Reading the size waits for a reply, during which more events may
  // arrive; they are read in the next round rather than left for a readable socket that never comes.
  void deliver() {
    for (;;) {
      const bool changed = take_changes();
      if (!changed && !stale_seen_) return;
      stale_seen_ = false;
      stale_();  // what the display service keeps is read afresh from here on
      if (!changed) continue;
      const ScreenSize size = current_screen_size(connection_->get());
      const Display::DisplayChangeHandler handler = handler_;  // the handler may replace itself
      if (handler) handler(size.width, size.height);
    }
  }

  bool take_changes() {
    ::Display* display = connection_->get();
    bool changed = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      changed = changed || is_change(event);
      stale_seen_ = stale_seen_ || is_stale_property(event);
    }
    return changed;
  }

  bool is_stale_property(const XEvent& event) const {
    return event.type == PropertyNotify && event.xproperty.window == connection_->root() &&
           std::ranges::find(stale_atoms_, event.xproperty.atom) != stale_atoms_.end();
  }

  bool is_change(const XEvent& event) const {
    if (event.type == ConfigureNotify) return event.xconfigure.window == connection_->root();
    if (event_base_ < 0) return false;
    return event.type == event_base_ + RRScreenChangeNotify || event.type == event_base_ + RRNotify;
  }

  std::unique_ptr<X11Connection> connection_;
  int event_base_;
  Display::DisplayChangeHandler handler_;
  StaleHandler stale_;
  std::vector<unsigned long> stale_atoms_;
  bool stale_seen_ = false;
  unsigned source_id_ = 0;
};

class X11Display final : public Display {
 public:
  X11Display() { X11Connection::prepare(); }

  std::vector<MonitorRecord> monitors() override {
    std::lock_guard lock(mutex_);
    if (!connect()) return {};
    return monitors_locked().monitors;
  }

  std::optional<MonitorRecord> primary_monitor() override {
    std::lock_guard lock(mutex_);
    if (!connect()) return std::nullopt;
    const MonitorList& list = monitors_locked();
    return list.monitors[list.primary.value_or(0)];
  }

  std::optional<ScreenPoint> pointer_position() override {
    std::lock_guard lock(mutex_);
    return pointer_locked();
  }

  std::optional<MonitorRecord> monitor_under_pointer() override {
    std::lock_guard lock(mutex_);
    const std::optional<ScreenPoint> point = pointer_locked();
    if (!point) return std::nullopt;
    return nearest_monitor(monitors_locked().monitors, *point);
  }

  DesktopRect work_area(const MonitorRecord& monitor) override {
    const DesktopRect whole{monitor.left, monitor.top, monitor.width, monitor.height};
    std::lock_guard lock(mutex_);
    if (!connect()) return whole;
    if (!cache_.work_area || !watching()) cache_.work_area = read_desktop_work_area(connection_->get());
    return monitor_work_area(whole, *cache_.work_area);
  }

  // X11 has no secure desktop of its own: a locker is a window like any other.
  bool secure_desktop_shown() override { return false; }

  std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_source(const MonitorRecord& monitor,
                                                                        SourceKind kind) override {
    return open_x11_source(monitor, kind);
  }

  Result<std::vector<std::uint8_t>> grab_once(const MonitorRecord& monitor) override {
    return grab_with_get_image(monitor);
  }

  std::string last_resort_name() override { return "XGetImage"; }

  // X11 cannot leave a window out of what the screen shows, so the overlay is in every grab: the
  // continuous source copies the whole output through shared memory as the damage extension reports
  // changes.
  CaptureCaps capture_caps() override {
    std::lock_guard lock(mutex_);
    const std::string release = connect() ? std::to_string(VendorRelease(connection_->get())) : "0";
    return CaptureCaps{false, "xshm",
                       "\"server_release\":" + release +
                           ",\"era\":\"x11\",\"window_exclusion\":\"none\",\"excludes_overlay\":false"};
  }

  // The watch is made on the first call and kept; a failed start is tried again on the next call.
  Status watch_display_changes(DisplayChangeHandler handler) override {
    if (watch_) {
      watch_->set_handler(std::move(handler));
      return {};
    }
    auto started = ChangeWatch::start(std::move(handler), [this] { forget_screen(); });
    if (!started) return fail(started.error());
    forget_screen();  // what was read before the watch began may be stale already
    watch_ = std::move(*started);
    watching_.store(true);
    return {};
  }

 private:
  // Opens the query connection when there is none yet; retried on later calls after a failure.
  bool connect() {
    if (!connection_) connection_ = X11Connection::open();
    return connection_ != nullptr;
  }

  std::optional<ScreenPoint> pointer_locked() {
    if (!connect()) return std::nullopt;
    ::Display* display = connection_->get();
    Window root = 0, child = 0;
    int x = 0, y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y, &mask)) {
      return std::nullopt;  // the pointer is on another screen
    }
    return ScreenPoint{x, y};
  }

  // The monitors and the work area are read once and kept while the change watch runs, which forgets
  // them when the screen, the DPI or the work area changes: pins ask for them many times a second, and
  // each fresh read is several round trips to the X server. Without the watch every call reads afresh.
  struct ScreenCache {
    std::optional<MonitorList> monitors;
    std::optional<std::optional<DesktopRect>> work_area;
  };

  bool watching() const { return watching_.load(); }

  const MonitorList& monitors_locked() {
    if (!cache_.monitors || !watching()) cache_.monitors = read_monitors(connection_->get());
    return *cache_.monitors;
  }

  void forget_screen() {
    std::lock_guard lock(mutex_);
    cache_ = ScreenCache{};
  }

  // One query connection shared by every thread, one call at a time.
  std::mutex mutex_;
  ScreenCache cache_;  // under mutex_
  std::atomic<bool> watching_{false};
  std::unique_ptr<X11Connection> connection_;
  // Used on the main thread only.
  std::unique_ptr<ChangeWatch> watch_;
};

}  // namespace

std::unique_ptr<Display> make_display(Platform&) { return std::make_unique<X11Display>(); }

}  // namespace tovenix::platform::linux
