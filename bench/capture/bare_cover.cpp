// The least a program can do on this X server between a shortcut and a frozen, shaded screen: grab the
// screen into shared memory, shade it in place, and show it as the background of a plain
// override-redirect window that is mapped beforehand. No toolkit, no page. overlay_latency.sh times it
// with the same probe as the program, so the program's figure can be read against what the server and
// the compositor cost by themselves on the same desktop.
//
//   bare_cover [COMBO_KEYSYM]   (default F12 with Control: the probe presses ctrl+F12)
//
// Each press shows the cover, which takes itself down a second later. Runs until killed.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kParked = -16000;
constexpr std::uint32_t kKeep = 255 - 96;  // the shade: about the overlay's

void set_drawn(Display* display, Window window, bool drawn) {
  if (drawn) {
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  }
}

struct Segment {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
};

bool make_segment(Display* display, int width, int height, Segment& segment) {
  const int screen = DefaultScreen(display);
  segment.image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, &segment.info, width, height);
  if (!segment.image) return false;
  const std::size_t bytes = static_cast<std::size_t>(segment.image->bytes_per_line) * height;
  segment.info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.info.shmid < 0) return false;
  segment.info.shmaddr = segment.image->data = static_cast<char*>(shmat(segment.info.shmid, nullptr, 0));
  segment.info.readOnly = False;
  const bool attached = XShmAttach(display, &segment.info);
  XSync(display, False);
  shmctl(segment.info.shmid, IPC_RMID, nullptr);
  return attached;
}

// Each byte times kKeep / 255; the unused fourth byte is left alone.
void shade(XImage* image) {
  for (int y = 0; y < image->height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
    for (int x = 0; x < image->width; ++x) {
      const std::uint32_t p = row[x];
      const std::uint32_t rb = ((p & 0xFF00FFu) * kKeep >> 8) & 0xFF00FFu;
      const std::uint32_t g = ((p & 0xFF00u) * kKeep >> 8) & 0xFF00u;
      row[x] = rb | g;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "bare_cover: no display with shared memory\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const int width = DisplayWidth(display, 0), height = DisplayHeight(display, 0);
  Segment segment;
  if (!make_segment(display, width, height, segment)) {
    std::fprintf(stderr, "bare_cover: no shared segment\n");
    return 2;
  }
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixmap = None;
  const Window window = XCreateWindow(display, root, kParked, kParked, 1, 1, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
  XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  set_drawn(display, window, false);
  XMapWindow(display, window);
  const KeySym symbol = XStringToKeysym(argc > 1 ? argv[1] : "F12");
  const KeyCode key = XKeysymToKeycode(display, symbol);
  XGrabKey(display, key, ControlMask, root, True, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  Pixmap pixmap = 0;
  pollfd watch{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != KeyPress || pixmap) continue;
      XShmGetImage(display, root, segment.image, 0, 0, AllPlanes);
      shade(segment.image);
      pixmap = XCreatePixmap(display, window, width, height, DefaultDepth(display, 0));
      GC gc = XCreateGC(display, pixmap, 0, nullptr);
      XShmPutImage(display, pixmap, gc, segment.image, 0, 0, 0, 0, width, height, False);
      XFreeGC(display, gc);
      XSetWindowBackgroundPixmap(display, window, pixmap);
      XMoveResizeWindow(display, window, 0, 0, width, height);
      set_drawn(display, window, true);
      XRaiseWindow(display, window);
      XClearWindow(display, window);
      XFlush(display);
    }
    // A shown cover goes once a second has passed without an event (the key's release comes at once).
    if (poll(&watch, 1, pixmap ? 1000 : -1) == 0 && pixmap) {
      set_drawn(display, window, false);
      XMoveResizeWindow(display, window, kParked, kParked, 1, 1);
      XSetWindowBackgroundPixmap(display, window, None);
      XFreePixmap(display, pixmap);
      pixmap = 0;
      XFlush(display);
    }
  }
}
