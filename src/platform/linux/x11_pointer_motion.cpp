#include "platform/linux/x11_pointer_motion.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#undef Status  // Xlib names a type so; here it is the project's result type
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/thread.h"
#include "platform/linux/x11_connection.h"

namespace tovenix::platform::linux {
namespace {

// Movements within this span of the last report are told together after it: a mouse reports up to a
// thousand times a second, and each report costs a round trip to the server.
constexpr int kReportSpacingMs = 10;

// What the service, its watches and its thread share; each holds it, so a watch may end after the
// service.
struct MotionShared {
  // Held while the watches are changed and while their callbacks run: a watch that ends waits for a
  // call in progress, and none comes after.
  std::mutex mutex;
  std::map<std::uint64_t, std::function<void(ScreenPoint)>> watches;
  std::uint64_t next_id = 1;
  bool first_report_due = false;  // a new watch waits to hear where the pointer is
  bool stopping = false;
  bool thread_ended = false;      // the connection broke; no movement is told again

  int wake = -1;  // eventfd: the thread looks at the watches again
  ~MotionShared() {
    if (wake >= 0) close(wake);
  }
  void poke() const {
    const std::uint64_t one = 1;
    (void)!write(wake, &one, sizeof one);
  }
  void take_pokes() const {
    std::uint64_t count = 0;
    (void)!read(wake, &count, sizeof count);
  }
};

// Raw events come from the devices before any window or grab gets them, so a movement over another
// program's window, or during its grab, counts as much as one over ours. They carry no position.
void select_raw_motion(::Display* display, bool on) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) XISetMask(bits, XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XFlush(display);
}

Result<int> raw_events_opcode(::Display* display) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
    return fail("the X server has no XInput extension");
  }
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
    return fail("the X server's XInput is older than 2.1");
  }
  return opcode;
}

// Reads every event queued; whether one of them was a movement.
bool drain_motion(::Display* display, int opcode) {
  bool moved = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    const XGenericEventCookie& cookie = event.xcookie;
    moved = moved || (cookie.type == GenericEvent && cookie.extension == opcode && cookie.evtype == XI_RawMotion);
  }
  return moved;
}

std::optional<ScreenPoint> pointer_at(::Display* display) {
  Window root = 0, child = 0;
  int x = 0, y = 0, window_x = 0, window_y = 0;
  unsigned int mask = 0;
  // False: the pointer is on another screen of the server, where our desktop does not reach.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y, &mask)) {
    return std::nullopt;
  }
  return ScreenPoint{x, y};
}

// Waits `ms` milliseconds, or less when the thread is poked (-1: until then or until the server sends
// something); false when the connection broke.
bool wait(const MotionShared& shared, ::Display* display, int ms) {
  pollfd fds[2] = {{shared.wake, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
  const nfds_t count = ms < 0 ? 2 : 1;
  if (poll(fds, count, ms) < 0) return errno == EINTR;
  if (fds[0].revents & POLLIN) shared.take_pokes();
  return count == 1 || !(fds[1].revents & (POLLERR | POLLHUP));
}

void run_motion_thread(const std::shared_ptr<MotionShared>& shared, X11Connection& connection, int opcode) {
  ::Display* display = connection.get();
  bool selected = false;
  for (;;) {
    bool wanted = false, first = false;
    {
      std::lock_guard lock(shared->mutex);
      if (shared->stopping) return;
      wanted = !shared->watches.empty();
      first = std::exchange(shared->first_report_due, false);
    }
    if (wanted != selected) select_raw_motion(display, selected = wanted);
    // Selected first, asked second: a movement after the question brings an event.
    const bool moved = drain_motion(display, opcode);
    if (selected && (moved || first)) {
      if (const std::optional<ScreenPoint> at = pointer_at(display)) {
        std::lock_guard lock(shared->mutex);
        for (const auto& [id, moved_to] : shared->watches) moved_to(*at);
      }
      if (!wait(*shared, display, kReportSpacingMs)) break;
      continue;  // the query may have queued events without the descriptor showing them
    }
    if (!wait(*shared, display, -1)) break;
  }
  std::lock_guard lock(shared->mutex);
  shared->thread_ended = true;
}

class X11PointerWatch final : public PointerWatch {
 public:
  X11PointerWatch(std::shared_ptr<MotionShared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}
  ~X11PointerWatch() override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->watches.erase(id_);
    }
    shared_->poke();  // the last watch gone, the server stops sending movements
  }

 private:
  std::shared_ptr<MotionShared> shared_;
  std::uint64_t id_;
};

class X11PointerMotion final : public PointerMotion {
 public:
  X11PointerMotion() { X11Connection::prepare(); }
  ~X11PointerMotion() override {
    if (!shared_) return;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
    }
    shared_->poke();
    (void)thread_.join();
  }

  Result<std::unique_ptr<PointerWatch>> watch_pointer(std::function<void(ScreenPoint)> moved) override {
    std::lock_guard start(start_mutex_);
    // A system that could not tell movements once is not asked again.
    if (!shared_ && !start_error_) {
      if (Status started = start_thread(); !started) start_error_ = started.error();
    }
    if (!shared_) return fail(*start_error_);
    std::uint64_t id = 0;
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->thread_ended) return fail("the X connection for the pointer's movements was lost");
      id = shared_->next_id++;
      shared_->watches.emplace(id, std::move(moved));
      shared_->first_report_due = true;
    }
    shared_->poke();
    return std::unique_ptr<PointerWatch>(std::make_unique<X11PointerWatch>(shared_, id));
  }

 private:
  // Opens the connection here, where a failure can be told, and hands it to the thread, its only user
  // from then on.
  Status start_thread() {
    std::unique_ptr<X11Connection> connection = X11Connection::open();
    if (!connection) return fail("No X display is available.");
    const Result<int> opcode = raw_events_opcode(connection->get());
    if (!opcode) return fail(opcode.error());
    auto shared = std::make_shared<MotionShared>();
    shared->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared->wake < 0) return fail("could not make the pointer watch's wake-up descriptor");
    std::shared_ptr<X11Connection> owned = std::move(connection);
    auto thread = spawn_thread([shared, owned, op = *opcode] { run_motion_thread(shared, *owned, op); });
    if (!thread) return fail(thread.error());
    thread_ = std::move(*thread);
    shared_ = std::move(shared);
    return {};
  }

  std::mutex start_mutex_;
  std::shared_ptr<MotionShared> shared_;  // set once the thread runs
  std::optional<std::string> start_error_;
  Thread thread_;
};

}  // namespace

std::unique_ptr<PointerMotion> make_pointer_motion() { return std::make_unique<X11PointerMotion>(); }

}  // namespace tovenix::platform::linux
