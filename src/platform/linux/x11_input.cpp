#include "platform/linux/x11_input.h"

#include <X11/Xlib.h>

#include <mutex>

#include "platform/linux/x11_connection.h"

namespace tovenix::platform::linux {
namespace {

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

  // One connection for every thread, one query at a time.
  std::mutex mutex_;
  std::unique_ptr<X11Connection> connection_;
};

}  // namespace

std::unique_ptr<Input> make_input(Platform&) { return std::make_unique<X11Input>(); }

}  // namespace tovenix::platform::linux
