// Times how long a command takes to change what the screen shows: reads the screen, starts the command,
// then reads it again every millisecond until the awaited change is there, and prints the elapsed
// milliseconds. It reads the screen as any other program would (the root window, as the compositor
// painted it), so it measures what a user sees.
//
//   pixel_probe X Y TIMEOUT_MS [--blue] -- command [args...]
//   pixel_probe X Y TIMEOUT_MS --shows RRGGBB [X2 Y2 RRGGBB2 ...] -- command [args...]
//   pixel_probe X Y TIMEOUT_MS [--blue | --shows ...] --key COMBO
//
// With --key, instead of starting a command the probe presses a key combination itself (through XTest,
// e.g. alt+1: the modifiers first, then the last key, which starts the clock) and releases it, so the
// time is the one a user's press of a global shortcut meets, without the start of a helper process
// that a real key press does not have.
//
// Without a mode it waits until the pixel at X,Y differs from what it was before the command.
// With --blue it waits instead until the pixel is clearly blue (blue above red by more than 64): the
// one change that tells a pin's blue glow from the capture overlay closing over a background without
// blue.
// With --shows it waits until every listed point shows its colour at once (each channel within
// kTolerance) and keeps showing it for kSteady, and prints when the colours appeared. Where one window
// takes another's place, one point cannot tell which of them it shows; several can, each with a colour
// that only the awaited screen has there: a picture that must have appeared in one spot while a shade
// must have gone from another.
// A screen that shows all the colours before the command prints "already shown" instead of a time.
// With PIXEL_PROBE_STAMPS naming a file, each timed run appends to it the wall-clock milliseconds at
// which the command was started and the change was seen, so a caller can lay them beside a program's
// own log of the same moments.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <spawn.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_probe.h"

namespace {

using namespace screen_probe;

// How long the colours must stay before the time they appeared counts: a window just mapped can
// show stale contents for a frame before its first paint, and those may be the very picture awaited
// (an earlier window's of the same size).
constexpr std::chrono::milliseconds kSteady{50};

struct Point {
  int x = 0, y = 0;
  unsigned long colour = 0;
};


bool clearly_blue(unsigned long pixel) { return channel(pixel, 0) - channel(pixel, 16) > 64; }

std::optional<unsigned long> parse_colour(const char* text) {
  if (std::strlen(text) != 6) return std::nullopt;
  for (const char* digit = text; *digit; ++digit) {
    if (!std::isxdigit(static_cast<unsigned char>(*digit))) return std::nullopt;
  }
  return std::strtoul(text, nullptr, 16);
}

// What ends the list of points: the command's "--", or the key the probe presses itself.
bool ends_points(const char* argument) {
  return std::strcmp(argument, "--") == 0 || std::strcmp(argument, "--key") == 0;
}

// Reads "RRGGBB [X Y RRGGBB ...]" up to the "--" or "--key"; the first point's X and Y come from the
// fixed arguments. Returns the index of the argument that ended the list, or 0 when the list is malformed.
int parse_shows(int argc, char** argv, int first, Point origin, std::vector<Point>& points) {
  const auto colour = first < argc ? parse_colour(argv[first]) : std::nullopt;
  if (!colour) return 0;
  points.push_back({origin.x, origin.y, *colour});
  int at = first + 1;
  while (at + 2 < argc && !ends_points(argv[at])) {
    const auto next = parse_colour(argv[at + 2]);
    if (!next) return 0;
    points.push_back({std::atoi(argv[at]), std::atoi(argv[at + 1]), *next});
    at += 3;
  }
  return at < argc && ends_points(argv[at]) ? at : 0;
}

// The points are read under a server grab: the compositor may repaint between two reads, and a point
// read before a repaint paired with one read after it would make up a screen that was never shown.
bool all_shown(Display* display, const std::vector<Point>& points) {
  XGrabServer(display);
  bool shown = true;
  for (const Point& point : points) {
    if (!close_to(read_pixel(display, point.x, point.y), point.colour)) {
      shown = false;
      break;
    }
  }
  // Sent at once: queued, the grab would last through the caller's sleep and stall every other client.
  XUngrabServer(display);
  XFlush(display);
  return shown;
}

long long epoch_ms(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

void write_stamps(std::chrono::system_clock::time_point started, std::chrono::system_clock::time_point seen) {
  const char* path = std::getenv("PIXEL_PROBE_STAMPS");
  if (!path || !*path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%lld %lld\n", epoch_ms(started), epoch_ms(seen));
    std::fclose(file);
  }
}

// Presses the modifiers and waits until the server has them, so that the clock starts with the press
// of the last key, the moment the shortcut happens.
void press_modifiers(Display* display, const std::vector<KeyCode>& keys) {
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) XTestFakeKeyEvent(display, keys[i], True, CurrentTime);
  XSync(display, False);
}

void press_last(Display* display, const std::vector<KeyCode>& keys) {
  XTestFakeKeyEvent(display, keys.back(), True, CurrentTime);
  XFlush(display);
}

void release_all(Display* display, const std::vector<KeyCode>& keys) {
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) XTestFakeKeyEvent(display, *key, False, CurrentTime);
  XFlush(display);
}

int usage() {
  std::fprintf(stderr,
               "usage: pixel_probe X Y TIMEOUT_MS [--blue] -- command [args...]\n"
               "       pixel_probe X Y TIMEOUT_MS --shows RRGGBB [X2 Y2 RRGGBB2 ...] -- command [args...]\n"
               "       pixel_probe X Y TIMEOUT_MS [--blue | --shows ...] --key COMBO\n");
  return 2;
}

// The command's output goes nowhere: a caller reading the probe's output through a pipe would
// otherwise wait for a command that outlives the probe.
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage();
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const bool until_blue = std::strcmp(argv[4], "--blue") == 0;
  const bool until_shown = std::strcmp(argv[4], "--shows") == 0;
  std::vector<Point> points;
  const int separator = until_shown ? parse_shows(argc, argv, 5, {x, y}, points) : until_blue ? 5 : 4;
  if (separator == 0 || argc < separator + 2) return usage();
  const bool by_key = std::strcmp(argv[separator], "--key") == 0;
  if (!by_key && std::strcmp(argv[separator], "--") != 0) return usage();
  char** command = argv + separator + 1;
  const auto limit = std::chrono::milliseconds(std::atoi(argv[3]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "pixel_probe: no display\n");
    return 2;
  }
  std::vector<KeyCode> keys;
  if (by_key) {
    keys = combo_keys(display, command[0]);
    if (keys.empty()) {
      std::fprintf(stderr, "pixel_probe: unknown key combination %s\n", command[0]);
      return 2;
    }
  }
  const unsigned long before = read_pixel(display, x, y);
  const auto arrived = [&] {
    if (until_shown) return all_shown(display, points);
    const unsigned long now = read_pixel(display, x, y);
    return until_blue ? clearly_blue(now) : now != before;
  };
  // A screen that shows the awaited colours before the command would time nothing: the caller set up
  // the wrong scene, and a figure of 0 ms would hide that.
  if (until_shown && arrived()) {
    std::printf("already shown\n");
    return 1;
  }
  if (by_key) press_modifiers(display, keys);
  const auto start = std::chrono::steady_clock::now();
  const auto start_wall = std::chrono::system_clock::now();
  if (by_key) {
    press_last(display, keys);
    release_all(display, keys);
  } else if (!start_command(command, "pixel_probe")) {
    return 2;
  }
  const auto hold = until_shown ? kSteady : std::chrono::milliseconds(0);
  std::optional<std::chrono::steady_clock::time_point> since;  // when the awaited screen began
  while (std::chrono::steady_clock::now() - start < limit) {
    const bool shown = arrived();
    const auto now = std::chrono::steady_clock::now();
    if (!shown) since.reset();
    if (shown && !since) since = now;
    if (since && now - *since >= hold) {
      const auto elapsed = std::chrono::duration<double, std::milli>(*since - start);
      // The command may run on (a capture tool waits for its user); it is left to finish on its own.
      std::printf("%.1f\n", elapsed.count());
      write_stamps(start_wall, start_wall + std::chrono::duration_cast<std::chrono::system_clock::duration>(*since - start));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("timeout\n");
  return 1;
}
