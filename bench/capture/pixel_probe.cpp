// Times how long a command takes to change what the screen shows: reads one pixel, starts the command,
// then reads the pixel every millisecond until it differs from what it was, and prints the elapsed
// milliseconds. It reads the screen as any other program would (the root window, as the compositor
// painted it), so it measures what a user sees.
//
//   pixel_probe X Y TIMEOUT_MS [--blue] -- command [args...]
//
// With --blue it waits instead until the pixel is clearly blue (blue above red by more than 64): the
// one change that tells a pin's blue glow from the capture overlay closing over a background without
// blue.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

bool clearly_blue(unsigned long pixel) {
  const long red = static_cast<long>((pixel >> 16) & 0xFF), blue = static_cast<long>(pixel & 0xFF);
  return blue - red > 64;
}

unsigned long read_pixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

}  // namespace

int main(int argc, char** argv) {
  const bool until_blue = argc > 4 && std::strcmp(argv[4], "--blue") == 0;
  const int separator = until_blue ? 5 : 4;
  if (argc < separator + 2 || std::strcmp(argv[separator], "--") != 0) {
    std::fprintf(stderr, "usage: pixel_probe X Y TIMEOUT_MS [--blue] -- command [args...]\n");
    return 2;
  }
  char** command = argv + separator + 1;
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const auto limit = std::chrono::milliseconds(std::atoi(argv[3]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "pixel_probe: no display\n");
    return 2;
  }
  const unsigned long before = read_pixel(display, x, y);
  const auto start = std::chrono::steady_clock::now();
  // The command's output goes nowhere: a caller reading the probe's output through a pipe would
  // otherwise wait for a command that outlives the probe.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawnp(&child, command[0], &actions, nullptr, command, environ) != 0) {
    std::fprintf(stderr, "pixel_probe: cannot start %s\n", command[0]);
    return 2;
  }
  while (std::chrono::steady_clock::now() - start < limit) {
    const unsigned long now = read_pixel(display, x, y);
    if (until_blue ? clearly_blue(now) : now != before) {
      const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
      // The command may run on (a capture tool waits for its user); it is left to finish on its own.
      std::printf("%.1f\n", elapsed.count());
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("timeout\n");
  return 1;
}
