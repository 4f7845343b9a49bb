#include "platform/linux/x11_hotkeys_hold.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "base/thread.h"
#include "platform/linux/x11_connection.h"

// Last: Xlib's internal header (for whether the connection has its locks) defines min and max.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XInput2.h>
#undef Status  // Xlib names a type so; here it is the project's result type
#undef min
#undef max

namespace tovenix::platform::linux {

namespace {

using Clock = std::chrono::steady_clock;

// The X server's times are milliseconds that wrap around every 49 days.
bool later(unsigned long a, unsigned long b) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a - b)) > 0; }

}  // namespace

struct HeldInputLimit::Running {
  ::Display* held_on = nullptr;
  std::chrono::milliseconds limit{};
  std::unique_ptr<X11Connection> own;
  int opcode = 0;
  int wake = -1;  // eventfd: written once to end the thread
  std::atomic<bool> ended{false};

  std::mutex mutex;
  std::vector<unsigned> keycodes;
  std::optional<unsigned long> released_through;  // the server's time of the last press let go
  std::optional<unsigned long> held_press;  // the press whose hold the limit watches
  std::optional<Clock::time_point> deadline;

  Thread thread;

  ~Running() {
    if (wake >= 0) close(wake);
  }

  void seen_press(unsigned keycode, unsigned long time) {
    std::lock_guard lock(mutex);
    if (std::ranges::find(keycodes, keycode) == keycodes.end()) return;
    // The main thread may have read the press, and let its input go, before this thread read it.
    if (released_through && !later(time, *released_through)) return;
    // The key alone, or with other modifiers, is seen too (raw presses carry no modifiers) and holds
    // nothing: the limit counts from the latest press, so such a press just before the combination's
    // does not cut the combination's hold short. While a hold lasts no later press comes through.
    held_press = time;
    deadline = Clock::now() + limit;
  }

  void read_presses() {
    ::Display* display = own->get();
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      if (raw->evtype == XI_RawKeyPress) seen_press(static_cast<unsigned>(raw->detail), raw->time);
      XFreeEventData(display, cookie);
    }
  }

  // How long poll may wait: until the deadline, or for ever without one.
  int wait_ms() {
    std::lock_guard lock(mutex);
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }

  void end_overdue_hold() {
    {
      std::lock_guard lock(mutex);
      if (!deadline || Clock::now() < *deadline) return;
      deadline.reset();
      if (held_press) released_through = *held_press;
    }
    // Xlib locks the toolkit's connection around each call (`start` made sure it does), so these
    // requests and the main thread's traffic do not mix.
    let_held_input_go(held_on);
  }

  void run() {
    pollfd fds[2] = {{ConnectionNumber(own->get()), POLLIN, 0}, {wake, POLLIN, 0}};
    while (!ended.load()) {
      read_presses();
      end_overdue_hold();
      if (poll(fds, 2, wait_ms()) < 0 && errno != EINTR) break;
      if (fds[1].revents != 0) break;
      if (fds[0].revents & (POLLERR | POLLHUP)) break;
    }
  }
};

namespace {

// Raw events come from the devices before any grab or freeze takes them: the press that freezes the
// devices is seen here at once, whatever the main thread is doing.
bool select_raw_key_presses(::Display* display, int& opcode) {
  int event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return false;
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) return false;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  return true;
}

}  // namespace

void let_held_input_go(::Display* display) {
  // Not AsyncBoth, which the server refuses here: the pointer is frozen by the key grab, not grabbed.
  // The keyboard goes first: its queue holds the release of the combination's key, which ends the
  // grab and with it the pointer's freeze, and the server then hands on the rest in the order it
  // came. The pointer is let go on its own for a hand that still holds the keys.
  XAllowEvents(display, AsyncKeyboard, CurrentTime);
  XAllowEvents(display, AsyncPointer, CurrentTime);
  XFlush(display);
}

std::unique_ptr<HeldInputLimit> HeldInputLimit::start(::Display* held_on, std::chrono::milliseconds limit) {
  // libX11 1.8 and later set up its locks for every connection by itself; an older one, or one built
  // without, leaves the toolkit's connection unlocked, and no other thread may use it then.
  if (!held_on || !held_on->lock_fns) return nullptr;
  auto running = std::make_unique<Running>();
  running->held_on = held_on;
  running->limit = limit;
  running->own = X11Connection::open();
  if (!running->own || !select_raw_key_presses(running->own->get(), running->opcode)) return nullptr;
  running->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (running->wake < 0) return nullptr;
  Running* body = running.get();
  auto thread = spawn_thread([body] { body->run(); });
  if (!thread) return nullptr;
  running->thread = std::move(*thread);
  return std::unique_ptr<HeldInputLimit>(new HeldInputLimit(std::move(running)));
}

HeldInputLimit::HeldInputLimit(std::unique_ptr<Running> running) : running_(std::move(running)) {}

HeldInputLimit::~HeldInputLimit() {
  running_->ended.store(true);
  const std::uint64_t one = 1;
  (void)!write(running_->wake, &one, sizeof one);
  running_->thread.join();
}

void HeldInputLimit::set_keys(std::vector<unsigned> keycodes) {
  std::lock_guard lock(running_->mutex);
  running_->keycodes = std::move(keycodes);
}

void HeldInputLimit::released(unsigned long press_time) {
  std::lock_guard lock(running_->mutex);
  std::optional<unsigned long>& through = running_->released_through;
  if (!through || later(press_time, *through)) through = press_time;
  if (running_->held_press && !later(*running_->held_press, *through)) {
    running_->held_press.reset();
    running_->deadline.reset();
  }
}

}  // namespace tovenix::platform::linux
