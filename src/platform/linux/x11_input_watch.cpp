#include "platform/linux/x11_input_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#undef Status  // Xlib names a type so; here it is the project's result type
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <optional>
#include <string>

#include "base/thread.h"
#include "platform/linux/x11_connection.h"

namespace tovenix::platform::linux {
namespace {

// What the watch thread and its owner share; the thread keeps it alive when the owner stopped waiting
// for a start that came too late.
struct WatchShared {
  int wake = -1;  // eventfd: written once to end the thread
  std::atomic<bool> ended{false};
  std::function<void(RawInput)> seen;
  ~WatchShared() {
    if (wake >= 0) close(wake);
  }
  void stop() {
    ended.store(true);
    const std::uint64_t one = 1;
    (void)!write(wake, &one, sizeof one);
  }
};

// Raw events come from the devices themselves, before any window or grab gets them: a key typed into
// another program counts as much as one typed into ours.
Status select_raw_events(::Display* display, int& opcode) {
  int event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return fail("the X server has no XInput extension");
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
    return fail("the X server's XInput is older than 2.1");
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  return {};
}

// The key codes of Enter (the main one and the keypad's) and Escape on the keyboard the watch started
// with.
struct NamedKeys {
  int enter = 0, keypad_enter = 0, escape = 0;
  static NamedKeys read(::Display* display) {
    return {XKeysymToKeycode(display, XK_Return), XKeysymToKeycode(display, XK_KP_Enter), XKeysymToKeycode(display, XK_Escape)};
  }
  RawInput key(int code) const {
    if (code != 0 && (code == enter || code == keypad_enter)) return RawInput::EnterKey;
    if (code != 0 && code == escape) return RawInput::EscapeKey;
    return RawInput::Key;
  }
};

std::optional<RawInput> classify(const XIRawEvent& raw, const NamedKeys& keys) {
  if (raw.evtype == XI_RawKeyPress) return keys.key(raw.detail);
  if (raw.evtype != XI_RawButtonPress) return std::nullopt;
  if (raw.detail == 1) return RawInput::LeftPress;
  if (raw.detail >= 4 && raw.detail <= 7) return RawInput::Wheel;
  return RawInput::OtherPress;
}

void drain(::Display* display, int opcode, const NamedKeys& keys, const WatchShared& shared) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;
    const std::optional<RawInput> kind = classify(*static_cast<XIRawEvent*>(cookie->data), keys);
    XFreeEventData(display, cookie);
    if (kind && !shared.ended.load()) shared.seen(*kind);
  }
}

void run_watch(std::shared_ptr<WatchShared> shared, std::promise<Status> started) {
  std::unique_ptr<X11Connection> connection = X11Connection::open();
  if (!connection) {
    started.set_value(fail("No X display is available."));
    return;
  }
  ::Display* display = connection->get();
  int opcode = 0;
  if (Status selected = select_raw_events(display, opcode); !selected) {
    started.set_value(selected);
    return;
  }
  const NamedKeys keys = NamedKeys::read(display);
  started.set_value({});
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {shared->wake, POLLIN, 0}};
  while (!shared->ended.load()) {
    drain(display, opcode, keys, *shared);
    if (shared->ended.load()) break;
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents != 0) break;
    if (fds[0].revents & (POLLERR | POLLHUP)) break;
  }
}

class X11InputWatch final : public InputWatch {
 public:
  X11InputWatch(std::shared_ptr<WatchShared> shared, Thread thread) : shared_(std::move(shared)), thread_(std::move(thread)) {}
  ~X11InputWatch() override {
    shared_->stop();
    thread_.join();
  }

 private:
  std::shared_ptr<WatchShared> shared_;
  Thread thread_;
};

}  // namespace

Result<std::unique_ptr<InputWatch>> watch_x11_input(std::function<void(RawInput)> seen, std::chrono::milliseconds wait) {
  X11Connection::prepare();
  auto shared = std::make_shared<WatchShared>();
  shared->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (shared->wake < 0) return fail("could not make the input watch's wake-up descriptor");
  shared->seen = std::move(seen);
  auto started = std::make_shared<std::promise<Status>>();
  std::future<Status> answer = started->get_future();
  auto thread = spawn_thread([shared, started] { run_watch(shared, std::move(*started)); });
  if (!thread) return fail(thread.error());
  if (answer.wait_for(wait) != std::future_status::ready) {
    // A watch that starts late finds itself ended at once and goes.
    shared->stop();
    thread->detach();
    return fail("the input watch did not start in time");
  }
  if (Status ok = answer.get(); !ok) {
    thread->join();
    return fail(ok.error());
  }
  return std::unique_ptr<InputWatch>(std::make_unique<X11InputWatch>(shared, std::move(*thread)));
}

}  // namespace tovenix::platform::linux
