#pragma once
// For the suites that run a Linux backend on a real X display (inside scripts/desktop): another X client
// on a connection of its own, which can grab keys, type through XTEST and hold the clipboard, and a way to
// run the GLib main loop until something has happened.
//
// Include this after the program's headers: Xlib defines macros (Status among them) that would change
// them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_combination.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/x11_keysyms.h"
#include "support/test_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status
#undef Bool

namespace tovenix::platform::testing {

inline bool have_display() { return tovenix::testing::in_test_desktop(); }

// Runs the loop until `done` holds or `limit` has passed; returns whether `done` held.
inline bool run_until(linux::GlibMainLoop& loop, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  std::function<void()> check = [&] {
    if (done()) return loop.quit(1);
    if (std::chrono::steady_clock::now() > give_up) return loop.quit(0);
    (void)loop.post_after(std::chrono::milliseconds(5), check);
  };
  (void)loop.post(check);
  return loop.run() == 1;
}

// Runs the loop for `span`, for events that should not come.
inline void run_for(linux::GlibMainLoop& loop, std::chrono::milliseconds span) {
  (void)run_until(loop, [] { return false; }, span);
}

class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  ::Display* display() const { return display_; }
  ::Window root() const { return DefaultRootWindow(display_); }

  // Grabs the combination (without lock modifiers) as another program's hot key would.
  void grab(std::string_view text) {
    const auto combination = parse_key_combination(text);
    ASSERT_TRUE(combination);
    XGrabKey(display_, keycode(combination->key), linux::x11_modifier_mask(combination->modifiers), root(), False,
             GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
  }

  // Presses and releases the combination through XTEST, the way a user's fingers would.
  void type(std::string_view text) {
    const auto combination = parse_key_combination(text);
    ASSERT_TRUE(combination);
    const std::vector<KeySym> modifiers = modifier_keys(combination->modifiers);
    for (KeySym key : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode(combination->key), True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode(combination->key), False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *it), False, CurrentTime);
    }
    XSync(display_, False);
  }

  void toggle_num_lock() {
    const KeyCode code = XKeysymToKeycode(display_, XK_Num_Lock);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

  // Takes the clipboard and then never answers a request for it.
  void hold_clipboard() {
    if (!window_) window_ = XCreateSimpleWindow(display_, root(), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, clipboard_atom(), window_, CurrentTime);
    XSync(display_, False);
  }
  // Leaves the clipboard without an owner.
  void clear_clipboard() {
    XSetSelectionOwner(display_, clipboard_atom(), 0, CurrentTime);
    XSync(display_, False);
  }

 private:
  KeyCode keycode(const std::string& key) const {
    const auto keysym = linux::keysym_for_key(key);
    return keysym ? XKeysymToKeycode(display_, *keysym) : 0;
  }
  static std::vector<KeySym> modifier_keys(unsigned modifiers) {
    std::vector<KeySym> keys;
    if (modifiers & kModifierCtrl) keys.push_back(XK_Control_L);
    if (modifiers & kModifierAlt) keys.push_back(XK_Alt_L);
    if (modifiers & kModifierShift) keys.push_back(XK_Shift_L);
    if (modifiers & kModifierSuper) keys.push_back(XK_Super_L);
    return keys;
  }
  Atom clipboard_atom() const { return XInternAtom(display_, "CLIPBOARD", False); }

  ::Display* display_;
  ::Window window_ = 0;
};

}  // namespace tovenix::platform::testing
