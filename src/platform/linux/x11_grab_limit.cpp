#include "platform/linux/x11_grab_limit.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "base/thread.h"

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
}  // namespace

struct GrabLimit::Running {
  ::Display* display = nullptr;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  std::uint64_t watched = 0;  // the grab the limit watches; 0 for none
  std::vector<int> devices;
  std::optional<Clock::time_point> deadline;
  std::uint64_t ran_out = 0;  // the last grab the limit ended

  Thread thread;

  // Ends the grab on the toolkit's connection. Xlib locks the connection around each call (`start`
  // made sure it does), so these requests and the main thread's traffic do not mix. Called with the
  // mutex held: the main thread cannot begin a later grab's watch meanwhile.
  void end_grab() {
    for (int device : devices) XIUngrabDevice(display, device, CurrentTime);
    // A toolkit that grabbed through the core protocol holds core grabs, which only these end.
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    XFlush(display);
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (!deadline) {
        changed.wait(lock);
        continue;
      }
      if (changed.wait_until(lock, *deadline) != std::cv_status::timeout) continue;
      if (!deadline || Clock::now() < *deadline) continue;
      end_grab();
      ran_out = std::exchange(watched, 0);
      deadline.reset();
    }
  }
};

std::unique_ptr<GrabLimit> GrabLimit::start(::Display* display) {
  // libX11 1.8 and later set up its locks for every connection by itself; an older one, or one built
  // without, leaves the toolkit's connection unlocked, and no other thread may use it then.
  if (!display || !display->lock_fns) return nullptr;
  auto running = std::make_unique<Running>();
  running->display = display;
  Running* body = running.get();
  auto thread = spawn_thread([body] { body->run(); });
  if (!thread) return nullptr;
  running->thread = std::move(*thread);
  return std::unique_ptr<GrabLimit>(new GrabLimit(std::move(running)));
}

GrabLimit::GrabLimit(std::unique_ptr<Running> running) : running_(std::move(running)) {}

GrabLimit::~GrabLimit() {
  {
    std::lock_guard lock(running_->mutex);
    running_->stopping = true;
  }
  running_->changed.notify_all();
  running_->thread.join();
}

void GrabLimit::watch(std::uint64_t grab, std::vector<int> devices, std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(running_->mutex);
    running_->watched = grab;
    running_->devices = std::move(devices);
    running_->deadline = Clock::now() + limit;
  }
  running_->changed.notify_all();
}

void GrabLimit::ended(std::uint64_t grab) {
  {
    std::lock_guard lock(running_->mutex);
    if (running_->watched != grab) return;
    running_->watched = 0;
    running_->deadline.reset();
  }
  running_->changed.notify_all();
}

bool GrabLimit::ran_out(std::uint64_t grab) const {
  std::lock_guard lock(running_->mutex);
  return grab != 0 && running_->ran_out == grab;
}

}  // namespace tovenix::platform::linux
