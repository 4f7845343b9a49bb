#pragma once
// What the capture's screen probes share: reading a pixel of the screen as any other program would,
// comparing colours within a compositor's rounding, turning a key combination's text into key codes, and
// starting a command without waiting for it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace screen_probe {

// Wide enough for the rounding of a compositor's blending, narrow enough that a shade laid over the
// awaited colour does not pass (the capture overlay's takes about 40 off a bright channel).
inline constexpr long kTolerance = 24;

inline long channel(unsigned long pixel, int shift) { return static_cast<long>((pixel >> shift) & 0xFF); }

inline bool close_to(unsigned long pixel, unsigned long colour) {
  for (const int shift : {0, 8, 16}) {
    if (std::labs(channel(pixel, shift) - channel(colour, shift)) > kTolerance) return false;
  }
  return true;
}

// The root window's pixel at (x, y) as 0xRRGGBB; all bits set when it cannot be read.
inline unsigned long read_pixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// The key codes of "alt+1"-like combinations, modifiers first; empty when a name is unknown.
inline std::vector<KeyCode> combo_keys(Display* display, const std::string& combo) {
  std::vector<KeyCode> keys;
  std::size_t from = 0;
  while (from <= combo.size()) {
    const std::size_t plus = combo.find('+', from);
    std::string name = combo.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    if (name == "alt") name = "Alt_L";
    if (name == "ctrl") name = "Control_L";
    if (name == "shift") name = "Shift_L";
    if (name == "super") name = "Super_L";
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) return {};
    keys.push_back(code);
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  return keys;
}

// Starts the command with its output dropped, without waiting for it; `probe` names the caller in the
// error.
inline bool start_command(char** command, const char* probe) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawnp(&child, command[0], &actions, nullptr, command, environ) != 0) {
    std::fprintf(stderr, "%s: cannot start %s\n", probe, command[0]);
    return false;
  }
  return true;
}

}  // namespace screen_probe
