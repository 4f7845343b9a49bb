#include "platform/linux/x11_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Status  // Xlib names a type so; here it is the project's result type

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_input_watch.h"

namespace tovenix::platform::linux {
namespace {

// How long a window may take to get the pointer at its point, and how deep the window tree is searched
// for it (a frame, the client, the toolkit's own windows inside).
constexpr std::chrono::milliseconds kTakeoverPatience{500};
constexpr int kMaxDepth = 16;

class X11Input final : public Input {
 public:
  X11Input() { X11Connection::prepare(); }

  std::optional<ModifierState> modifier_state() override {
    auto mask = pointer_mask();
    if (!mask) return std::nullopt;
    return ModifierState{(*mask & ShiftMask) != 0, (*mask & ControlMask) != 0, (*mask & Mod1Mask) != 0};
  }

  std::optional<bool> left_button_down() override {
    auto mask = pointer_mask();
    if (!mask) return std::nullopt;
    return (*mask & Button1Mask) != 0;
  }

 private:
  // The core pointer query carries the keyboard's modifier state and the buttons along with the
  // pointer, one round trip, whichever window has the focus. Alt is Mod1, as in the hot-key grabs.
  std::optional<unsigned int> pointer_mask() {
    std::lock_guard lock(mutex_);
    if (!connection_) connection_ = X11Connection::open();  // tried again on later calls after a failure
    if (!connection_) return std::nullopt;
    ::Display* display = connection_->get();
    Window root = 0, child = 0;
    int x = 0, y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    // False only says the pointer is on another screen; the modifier mask is filled in either way.
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y, &mask);
    return mask;
  }

  // XTest plays the wheel as buttons 4 and 5 (up, down) and 6 and 7 (left, right), the way a mouse
  // reports it to every X client.
  Status turn_wheel(std::uint64_t window, ScreenPoint at, int vertical, int horizontal) override {
    std::lock_guard lock(mutex_);
    if (!connection_) connection_ = X11Connection::open();
    if (!connection_) return fail("No X display is available.");
    ::Display* display = connection_->get();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return fail("The X server cannot play input (no XTEST).");
    Window root = 0, child = 0;
    int x = 0, y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    const bool known = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y, &mask);
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XSync(display, False);
    const bool over = wait_until_over(display, at, static_cast<Window>(window));
    if (over) {
      play_notches(display, vertical, 4, 5);
      play_notches(display, horizontal, 6, 7);
    }
    if (known) XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    if (known) wait_until_pointer_at(display, x, y);
    if (!over) return fail("The window under the point did not take the pointer.");
    return {};
  }

  // `count` notches (at most 32) on the button `back` when positive, else on `forward`.
  static void play_notches(::Display* display, int count, unsigned back, unsigned forward) {
    const int notches = std::min(std::abs(count), 32);
    for (int i = 0; i < notches; ++i) {
      XTestFakeButtonEvent(display, count > 0 ? back : forward, True, CurrentTime);
      XTestFakeButtonEvent(display, count > 0 ? back : forward, False, CurrentTime);
    }
  }

  // Waits until the server sends pointer events at `at` to `window` (or a window inside it). A window
  // above it that has just let input through (the capture overlay over a page being scrolled) may go
  // on taking them for a while: a reparenting window manager gives the window's frame its new input
  // region only once it has read the change, and a wheel played before went to that frame, lost.
  static bool wait_until_over(::Display* display, ScreenPoint at, Window window) {
    const auto give_up = std::chrono::steady_clock::now() + kTakeoverPatience;
    while (!pointer_over(display, at, window)) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Whether the pointer is at `at` inside `window`: each query names the child, on the path down to
  // the window that pointer events go to, one level below the window asked about.
  static bool pointer_over(::Display* display, ScreenPoint at, Window window) {
    Window level = DefaultRootWindow(display);
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      Window root = 0, child = 0;
      int x = 0, y = 0, window_x = 0, window_y = 0;
      unsigned int mask = 0;
      if (!XQueryPointer(display, level, &root, &child, &x, &y, &window_x, &window_y, &mask)) return false;
      if (x != at.x || y != at.y || child == None) return false;
      if (child == window) return true;
      level = child;
    }
    return false;
  }

  // Waits (a few milliseconds at most) until the server reports the pointer back where it was, so the
  // caller, which lets the overlay take input again next, finds it there.
  static void wait_until_pointer_at(::Display* display, int x, int y) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      Window root = 0, child = 0;
      int now_x = 0, now_y = 0, window_x = 0, window_y = 0;
      unsigned int mask = 0;
      XQueryPointer(display, DefaultRootWindow(display), &root, &child, &now_x, &now_y, &window_x, &window_y, &mask);
      if (now_x == x && now_y == y) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  Result<std::unique_ptr<InputWatch>> watch_input(std::function<void(RawInput)> seen, std::chrono::milliseconds wait) override {
    return watch_x11_input(std::move(seen), wait);
  }

 private:
  // One connection for every thread, one query at a time.
  std::mutex mutex_;
  std::unique_ptr<X11Connection> connection_;
};

}  // namespace

std::unique_ptr<Input> make_input(Platform&) { return std::make_unique<X11Input>(); }

}  // namespace tovenix::platform::linux
