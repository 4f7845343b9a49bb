/*
 * Keeps monitors and their pixels in memory and serves them through the display interface. The
 * state sits in one Screen behind one mutex, held by shared pointer by the display and by each
 * source it opens, so a source still works after the display is gone. Setters change the Screen;
 * open_source checks for a planned failure and for the monitor, then hands out a source whose
 * reads copy a rectangle of the current pixels. Callbacks are copied under the lock and called
 * after it is let go, because the mutex is not recursive.
 */
#include "platform/fake/fake_display.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tovenix::platform::fake {

struct FakeDisplay::Screen {
  struct Monitor {
    MonitorRecord record;
    std::vector<std::uint8_t> rgba;
    // add_monitor starts this at 1 and set_pixels raises it. A source compares it with the version
    // it last delivered to tell whether there is a new frame.
    std::uint64_t version = 0;
    bool primary = false;
    std::optional<DesktopRect> work_area = std::nullopt;  // none: the whole monitor
  };

  mutable std::mutex mutex;
  std::vector<Monitor> monitors;
  std::optional<ScreenPoint> pointer;
  bool secure = false;
  CaptureCaps caps;
  std::map<SourceKind, StepFailure> open_failures;
  std::optional<std::string> grab_once_failure;
  std::optional<std::string> read_failure;
  bool withhold = false;
  std::map<SourceKind, std::size_t> opened;
  // Raised in open_source and lowered by the source's destructor, while `opened` only grows.
  std::size_t open_now = 0;
  std::size_t grab_once_calls = 0;
  std::size_t reads = 0;
  std::size_t pointer_reads = 0;
  Display::DisplayChangeHandler change_handler;
  std::function<void(std::optional<ScreenPoint>)> pointer_listener;

  // The caller must hold the mutex and use the result only while holding it: the pointer goes into
  // `monitors`, which add_monitor may reallocate and remove_monitors empties. With a duplicate
  // handle the monitor added first is found.
  Monitor* find(std::uint64_t handle) {
    for (Monitor& m : monitors) {
      if (m.record.handle == handle) return &m;
    }
    return nullptr;
  }
  const Monitor* find(std::uint64_t handle) const { return const_cast<Screen*>(this)->find(handle); }
};

namespace {

class FakeSource final : public ScreenSource {
 public:
  // Takes no lock and counts nothing: open_source builds the source while holding the mutex and
  // has already raised open_now, so locking here would deadlock.
  FakeSource(std::shared_ptr<FakeDisplay::Screen> screen, const MonitorRecord& monitor)
      : screen_(std::move(screen)), monitor_(monitor) {}
  // Takes the mutex, so a source must not be destroyed by code that already holds it.
  ~FakeSource() override {
    std::lock_guard lock(screen_->mutex);
    --screen_->open_now;
  }

  // The size at opening, since monitor_ is a copy of the record given to open_source.
  std::uint32_t width() const override { return static_cast<std::uint32_t>(monitor_.width); }
  std::uint32_t height() const override { return static_cast<std::uint32_t>(monitor_.height); }

  // Every call counts as a read, including those that fail or find nothing new. `rgba` is changed
  // only when the answer is a picture.
  Result<FrameRead> read(const FrameRect& rect, std::vector<std::uint8_t>& rgba) override {
    std::lock_guard lock(screen_->mutex);
    ++screen_->reads;
    if (screen_->read_failure) return std::unexpected(*screen_->read_failure);
    // The x and y tests come first so that the unsigned subtractions cannot wrap, and subtracting
    // avoids an overflow of x + width. On a screen 1920 wide, x = 1900 with width 30 is refused
    // because 30 > 20.
    if (rect.width == 0 || rect.height == 0 || rect.x >= width() || rect.y >= height() ||
        rect.width > width() - rect.x || rect.height > height() - rect.y) {
      return std::unexpected<std::string>("The selection is outside the screen.");
    }
    // Looked up again on each read, because the monitor may have been removed since the source was
    // opened.
    FakeDisplay::Screen::Monitor* monitor = screen_->find(monitor_.handle);
    if (!monitor) return std::unexpected<std::string>("The captured frame could not be read.");
    // last_rect_ is empty until a picture was delivered, so a first read never counts as a repeat.
    // Withholding leaves both remembered values alone: pixels set meanwhile are delivered by the
    // first read after it ends.
    if (screen_->withhold || (last_rect_ == rect && last_version_ == monitor->version)) return FrameRead::NoNewFrame;
    const std::size_t stride = std::size_t(monitor->record.width) * 4;
    rgba.resize(std::size_t(rect.width) * rect.height * 4);
    // Cuts the rectangle out row by row, 4 bytes a pixel. On a monitor 100 wide the stride is 400,
    // so a rectangle at x = 10, y = 2 starts at byte 400 * 2 + 40 = 840.
    for (std::uint32_t row = 0; row < rect.height; ++row) {
      std::memcpy(rgba.data() + std::size_t(rect.width) * 4 * row,
                  monitor->rgba.data() + stride * (rect.y + row) + std::size_t(rect.x) * 4,
                  std::size_t(rect.width) * 4);
    }
    last_rect_ = rect;
    last_version_ = monitor->version;
    return FrameRead::Picture;
  }

 private:
  std::shared_ptr<FakeDisplay::Screen> screen_;
  MonitorRecord monitor_;
  std::optional<FrameRect> last_rect_;
  std::uint64_t last_version_ = 0;
};

}  // namespace

FakeDisplay::FakeDisplay() : screen_(std::make_shared<Screen>()) {
  screen_->caps =
      CaptureCaps{false, "xshm",
                  "\"server_release\":0,\"era\":\"fake\",\"window_exclusion\":\"none\",\"excludes_overlay\":false"};
}

// A negative side counts as 0 and gives an empty picture. The colours are three bytes of a product
// of pixel index and seed: with seed 0, pixel 0 is (0, 0, 0) and pixel 1 is (121, 55, 158). The
// seed shifts the sequence, so pixel 0 of seed 1 equals pixel 7919 of seed 0.
std::vector<std::uint8_t> FakeDisplay::pattern_pixels(std::int32_t width, std::int32_t height, std::uint64_t seed) {
  std::vector<std::uint8_t> rgba(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4);
  for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
    const std::uint64_t v = (i + seed * 7919) * 2654435761u;
    rgba[i * 4] = static_cast<std::uint8_t>(v >> 8);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(v >> 16);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(v >> 24);
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

// The handle serves as the seed, so monitors with different handles start at different places in
// the pattern.
void FakeDisplay::add_monitor(const MonitorRecord& record, std::vector<std::uint8_t> rgba, bool primary) {
  if (rgba.empty()) rgba = pattern_pixels(record.width, record.height, record.handle);
  std::lock_guard lock(screen_->mutex);
  screen_->monitors.push_back(Screen::Monitor{record, std::move(rgba), 1, primary});
}

// Sources already open stay open, but their reads fail from now on because the handle is no longer
// found.
void FakeDisplay::remove_monitors() {
  std::lock_guard lock(screen_->mutex);
  screen_->monitors.clear();
}

std::vector<std::uint8_t> FakeDisplay::pixels(std::uint64_t handle) const {
  std::lock_guard lock(screen_->mutex);
  const Screen::Monitor* m = screen_->find(handle);
  return m ? m->rgba : std::vector<std::uint8_t>{};
}

// The version goes up even when the new bytes equal the old ones, so sources deliver a picture
// again. An unknown handle is ignored.
void FakeDisplay::set_pixels(std::uint64_t handle, std::vector<std::uint8_t> rgba) {
  std::lock_guard lock(screen_->mutex);
  if (Screen::Monitor* m = screen_->find(handle)) {
    m->rgba = std::move(rgba);
    ++m->version;
  }
}

void FakeDisplay::set_pointer(std::optional<ScreenPoint> point) {
  std::function<void(std::optional<ScreenPoint>)> listener;
  {
    std::lock_guard lock(screen_->mutex);
    screen_->pointer = point;
    listener = screen_->pointer_listener;
  }
  // Called with the lock released, so the listener may call the display itself. It also hears a
  // point of none.
  if (listener) listener(point);
}

void FakeDisplay::on_pointer_set(std::function<void(std::optional<ScreenPoint>)> listener) {
  std::lock_guard lock(screen_->mutex);
  screen_->pointer_listener = std::move(listener);
}

std::size_t FakeDisplay::pointer_reads() const {
  std::lock_guard lock(screen_->mutex);
  return screen_->pointer_reads;
}

void FakeDisplay::set_secure_desktop(bool shown) {
  std::lock_guard lock(screen_->mutex);
  screen_->secure = shown;
}

void FakeDisplay::set_caps(CaptureCaps caps) {
  std::lock_guard lock(screen_->mutex);
  screen_->caps = std::move(caps);
}

void FakeDisplay::fail_open(SourceKind kind, std::optional<StepFailure> failure) {
  std::lock_guard lock(screen_->mutex);
  if (failure) {
    screen_->open_failures[kind] = std::move(*failure);
  } else {
    screen_->open_failures.erase(kind);
  }
}

void FakeDisplay::fail_grab_once(std::optional<std::string> text) {
  std::lock_guard lock(screen_->mutex);
  screen_->grab_once_failure = std::move(text);
}

void FakeDisplay::fail_reads(std::optional<std::string> text) {
  std::lock_guard lock(screen_->mutex);
  screen_->read_failure = std::move(text);
}

void FakeDisplay::withhold_frames(bool withhold) {
  std::lock_guard lock(screen_->mutex);
  screen_->withhold = withhold;
}

std::size_t FakeDisplay::opened(SourceKind kind) const {
  std::lock_guard lock(screen_->mutex);
  auto found = screen_->opened.find(kind);
  return found == screen_->opened.end() ? 0 : found->second;
}

std::size_t FakeDisplay::open_now() const {
  std::lock_guard lock(screen_->mutex);
  return screen_->open_now;
}

std::size_t FakeDisplay::grab_once_calls() const {
  std::lock_guard lock(screen_->mutex);
  return screen_->grab_once_calls;
}

std::size_t FakeDisplay::reads() const {
  std::lock_guard lock(screen_->mutex);
  return screen_->reads;
}

std::vector<MonitorRecord> FakeDisplay::monitors() {
  std::lock_guard lock(screen_->mutex);
  std::vector<MonitorRecord> records;
  for (const Screen::Monitor& m : screen_->monitors) records.push_back(m.record);
  return records;
}

// The first monitor marked primary wins; when none is marked, the one added first stands in.
std::optional<MonitorRecord> FakeDisplay::primary_monitor() {
  std::lock_guard lock(screen_->mutex);
  if (screen_->monitors.empty()) return std::nullopt;
  for (const Screen::Monitor& m : screen_->monitors) {
    if (m.primary) return m.record;
  }
  return screen_->monitors.front().record;
}

std::optional<ScreenPoint> FakeDisplay::pointer_position() {
  std::lock_guard lock(screen_->mutex);
  ++screen_->pointer_reads;
  return screen_->pointer;
}

// Counts as a pointer read through pointer_position. The two calls lock one after the other, so
// this method must not hold the mutex itself, and the monitors may change between them.
std::optional<MonitorRecord> FakeDisplay::monitor_under_pointer() {
  std::optional<ScreenPoint> point = pointer_position();
  if (!point) return std::nullopt;
  return nearest_monitor(monitors(), *point);
}

void FakeDisplay::set_work_area(std::uint64_t handle, std::optional<DesktopRect> area) {
  std::lock_guard lock(screen_->mutex);
  if (Screen::Monitor* m = screen_->find(handle)) m->work_area = area;
}

// Without a set area, or for an unknown handle, the answer comes from the caller's record and not
// from the stored one.
DesktopRect FakeDisplay::work_area(const MonitorRecord& monitor) {
  std::lock_guard lock(screen_->mutex);
  if (Screen::Monitor* m = screen_->find(monitor.handle); m && m->work_area) return *m->work_area;
  return {monitor.left, monitor.top, monitor.width, monitor.height};
}

bool FakeDisplay::secure_desktop_shown() {
  std::lock_guard lock(screen_->mutex);
  return screen_->secure;
}

// A planned failure for the kind is reported before the monitor is looked up. Neither failure
// touches the counters, so `opened` and `open_now` count successful openings only.
std::expected<std::unique_ptr<ScreenSource>, StepFailure> FakeDisplay::open_source(const MonitorRecord& monitor,
                                                                                   SourceKind kind) {
  std::lock_guard lock(screen_->mutex);
  if (auto failure = screen_->open_failures.find(kind); failure != screen_->open_failures.end()) {
    return std::unexpected(failure->second);
  }
  if (!screen_->find(monitor.handle)) {
    StepFailure failure;
    failure.where = "Screen capture";
    failure.step = "fake-find-monitor";
    failure.text = "No display is available.";
    return std::unexpected(std::move(failure));
  }
  ++screen_->opened[kind];
  ++screen_->open_now;
  return std::make_unique<FakeSource>(screen_, monitor);
}

// Gives the whole monitor each time: withheld frames and failures set by fail_reads do not affect
// it. Failed calls are counted too.
Result<std::vector<std::uint8_t>> FakeDisplay::grab_once(const MonitorRecord& monitor) {
  std::lock_guard lock(screen_->mutex);
  ++screen_->grab_once_calls;
  if (screen_->grab_once_failure) return std::unexpected(*screen_->grab_once_failure);
  Screen::Monitor* m = screen_->find(monitor.handle);
  if (!m) return std::unexpected<std::string>("No display is available.");
  return m->rgba;
}

CaptureCaps FakeDisplay::capture_caps() {
  std::lock_guard lock(screen_->mutex);
  return screen_->caps;
}

Status FakeDisplay::watch_display_changes(DisplayChangeHandler handler) {
  std::lock_guard lock(screen_->mutex);
  screen_->change_handler = std::move(handler);
  return {};
}

// The size is only passed on to the handler. The stored monitors stay as they are, so a test that
// wants the handler to find other monitors changes them before this call.
void FakeDisplay::simulate_display_change(std::int32_t width, std::int32_t height) {
  DisplayChangeHandler handler;
  {
    std::lock_guard lock(screen_->mutex);
    handler = screen_->change_handler;
  }
  // Outside the lock: the handler may read the monitors again.
  if (handler) handler(width, height);
}

}  // namespace tovenix::platform::fake
