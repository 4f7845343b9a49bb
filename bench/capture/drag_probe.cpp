// Times what a user meets who selects a region at once: from the capture shortcut until the screen is
// seen shaded, and until a drag begun a hand's reaction after that shows its selection frame. Reads the
// screen as any other program would (the root window, as the compositor painted it).
//
//   drag_probe X Y TIMEOUT_MS --key COMBO
//   drag_probe X Y TIMEOUT_MS -- command [args...]
//
// With --key the probe presses the key combination itself (through XTest: the modifiers first, then the
// last key, which starts the clock); otherwise it starts the command. It puts the pointer on X,Y first,
// waits until the pixel there is no longer what it was (the shade is seen), presses the left button
// 150 ms later and drags to X+400,Y+300 in a few steps, keeping the button down. The drag's frame is
// seen once the middle of the dragged rectangle shows what it showed before the shortcut (the selection
// is not shaded) while a point left of it does not (the rest of the screen is), both for 50 ms. Prints
// "SHADE_MS FRAME_MS", both after the shortcut, then lets go of the button; "timeout" when either was
// not seen in time. Run it over a bright, plain screen, where a shade differs clearly from the picture.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_probe.h"

namespace {

using namespace screen_probe;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kReaction{150};    // from seeing the shade to pressing the button
constexpr milliseconds kSteady{50};       // a frame must stay this long to count
constexpr int kDragWidth = 400, kDragHeight = 300, kDragSteps = 8;
constexpr milliseconds kStepPause{8};


// Polls every millisecond until `seen` has held for `steady`; the moment it began to hold, or none by
// `deadline`.
std::optional<Clock::time_point> wait_for(const std::function<bool()>& seen, milliseconds steady,
                                          Clock::time_point deadline) {
  std::optional<Clock::time_point> since;
  while (Clock::now() < deadline) {
    const bool now_seen = seen();
    const auto now = Clock::now();
    if (!now_seen) since.reset();
    if (now_seen && !since) since = now;
    if (since && now - *since >= steady) return since;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return std::nullopt;
}

void move_pointer(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
}

double ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

int usage() {
  std::fprintf(stderr,
               "usage: drag_probe X Y TIMEOUT_MS --key COMBO\n"
               "       drag_probe X Y TIMEOUT_MS -- command [args...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return usage();
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const milliseconds limit(std::atoi(argv[3]));
  const bool by_key = std::strcmp(argv[4], "--key") == 0;
  if (!by_key && std::strcmp(argv[4], "--") != 0) return usage();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "drag_probe: no display\n");
    return 2;
  }
  std::vector<KeyCode> keys;
  if (by_key && (keys = combo_keys(display, argv[5])).empty()) {
    std::fprintf(stderr, "drag_probe: unknown key combination %s\n", argv[5]);
    return 2;
  }
  const int inside_x = x + kDragWidth / 2, inside_y = y + kDragHeight / 2;
  const int outside_x = x - 40, outside_y = inside_y;
  move_pointer(display, x, y);
  XSync(display, False);
  const unsigned long start_colour = read_pixel(display, x, y);
  const unsigned long inside_colour = read_pixel(display, inside_x, inside_y);
  const unsigned long outside_colour = read_pixel(display, outside_x, outside_y);

  for (std::size_t i = 0; i + 1 < keys.size(); ++i) XTestFakeKeyEvent(display, keys[i], True, CurrentTime);
  XSync(display, False);
  const auto start = Clock::now();
  const auto deadline = start + limit;
  if (by_key) {
    XTestFakeKeyEvent(display, keys.back(), True, CurrentTime);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) XTestFakeKeyEvent(display, *key, False, CurrentTime);
    XFlush(display);
  } else if (!start_command(argv + 5, "drag_probe")) {
    return 2;
  }

  const auto shaded = wait_for([&] { return !close_to(read_pixel(display, x, y), start_colour); }, milliseconds(0), deadline);
  if (!shaded) {
    std::printf("timeout\n");
    return 1;
  }
  std::this_thread::sleep_until(*shaded + kReaction);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  for (int step = 1; step <= kDragSteps; ++step) {
    std::this_thread::sleep_for(kStepPause);
    move_pointer(display, x + kDragWidth * step / kDragSteps, y + kDragHeight * step / kDragSteps);
  }
  const auto framed = wait_for(
      [&] {
        // Both read under one server grab, so that they come from one painted screen.
        XGrabServer(display);
        const bool clear = close_to(read_pixel(display, inside_x, inside_y), inside_colour);
        const bool shade = clear && !close_to(read_pixel(display, outside_x, outside_y), outside_colour);
        XUngrabServer(display);
        XFlush(display);
        return shade;
      },
      kSteady, deadline);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  if (!framed) {
    std::printf("timeout\n");
    return 1;
  }
  std::printf("%.1f %.1f\n", ms(*shaded - start), ms(*framed - start));
  return 0;
}
