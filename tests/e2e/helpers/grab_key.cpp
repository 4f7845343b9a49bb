// Holds a key combination on the X display the way another program's global shortcut would, until it is
// killed. Usage: grab_key COMBINATION (the program's spelling, e.g. "Alt+2"). Prints "ready" once the
// grab is in place; exits 1 when the text is no combination or the grab is refused.

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "platform/key_combination.h"
#include "platform/linux/x11_keysyms.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

bool refused = false;

int note_error(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: grab_key COMBINATION\n", stderr);
    return 2;
  }
  const auto combination = tovenix::platform::parse_key_combination(argv[1]);
  const auto keysym = combination ? tovenix::platform::linux::keysym_for_key(combination->key) : std::nullopt;
  Display* display = XOpenDisplay(nullptr);
  if (!keysym || !display) {
    std::fputs("grab_key: no such combination, or no display\n", stderr);
    return 1;
  }
  XSetErrorHandler(note_error);
  const KeyCode keycode = XKeysymToKeycode(display, *keysym);
  const unsigned mask = tovenix::platform::linux::x11_modifier_mask(combination->modifiers);
  // Like most programs, with and without CapsLock and NumLock (Mod2 in the usual keyboard maps).
  for (unsigned locks : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                         static_cast<unsigned>(LockMask | Mod2Mask)}) {
    XGrabKey(display, keycode, mask | locks, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  if (refused) {
    std::fputs("grab_key: the X server refused the grab\n", stderr);
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (;;) pause();
}
