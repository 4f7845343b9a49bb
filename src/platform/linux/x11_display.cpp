#include "platform/linux/x11_display.h"

#include <X11/Xlib.h>

#include <mutex>
#include <string>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_monitors.h"
#include "platform/linux/x11_sources.h"

namespace tovenix::platform::linux {
namespace {

class X11Display final : public Display {
 public:
  X11Display() { X11Connection::prepare(); }

  std::vector<MonitorRecord> monitors() override {
    std::lock_guard lock(mutex_);
    if (!connect()) return {};
    return read_monitors(connection_->get()).monitors;
  }

  std::optional<MonitorRecord> primary_monitor() override {
    std::lock_guard lock(mutex_);
    if (!connect()) return std::nullopt;
    MonitorList list = read_monitors(connection_->get());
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
    return nearest_monitor(read_monitors(connection_->get()).monitors, *point);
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

  // X11 cannot leave a window out of what the screen shows, so the overlay is in every grab, as with
  // a copy of the whole output ("dxgi" in the page's terms).
  CaptureCaps capture_caps() override {
    std::lock_guard lock(mutex_);
    const std::string release = connect() ? std::to_string(VendorRelease(connection_->get())) : "0";
    return CaptureCaps{false, "dxgi",
                       "\"build\":" + release + ",\"era\":\"x11\",\"wda\":\"unsupported\",\"excludes_overlay\":false"};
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

  // One query connection shared by every thread, one call at a time.
  std::mutex mutex_;
  std::unique_ptr<X11Connection> connection_;
};

}  // namespace

std::unique_ptr<Display> make_display(Platform&) { return std::make_unique<X11Display>(); }

}  // namespace tovenix::platform::linux
