// The least a program can do on this X server between a shortcut and a frozen, shaded screen, with Xlib
// alone: no toolkit, no page. overlay_latency.sh times it with the same probe as the program, so the
// program's figure can be read against what the server and the compositor cost by themselves on the
// same desktop.
//
//   bare_cover [--way client|shm-pixmap|server|copy-first] [--keep | --keep-size | --keep-pixmap]
//              [--grab-show] [--ungrabbed] [--steps] [--check] [KEYSYM]
//
// The key is KEYSYM with Control (default F12: the probe presses ctrl+F12). Each press shows the cover,
// which takes itself down a second later. Runs until killed. The ways:
//   client      grab the screen into shared memory, shade it here, put it into a pixmap that is the
//               background of an override-redirect window mapped beforehand and made visible by its
//               shape: every pixel travels to us and back before the first paint.
//   shm-pixmap  as client, but the shaded picture is written into shared memory of ours that the
//               server paints from (a shared-memory pixmap), as the program does.
//   server      under a server grab, the grab into shared memory, then the server copies the screen
//               into the cover's pixmap itself and shades it with a fill: only the grab travels.
//   copy-first  under a server grab, the server copies the screen into a pixmap, writes the shaded copy
//               into the cover's pixmap and shows the cover; the grab reads the unshaded copy after that,
//               so nothing travels before the first paint.
// --keep-size keeps the window's place and size between presses (it is parked by its shape alone), so
// the server (and a compositor) need not set up memory for its pixels each time; --keep-pixmap keeps the
// cover's pixmap; --keep is both. --grab-show shows the client ways' cover under a server grab;
// --ungrabbed leaves the server ways' grab out, to see what it guards. --steps waits for the server
// after each step and prints one line a press: the wall-clock milliseconds the key was seen and each
// step's milliseconds after it. --check reads the server ways' cover back after each press and prints
// how many of its pixels differ from the grabbed picture shaded here: 0 when both are the same moment of
// the screen and the server rounds the shade as we do.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kParked = -16000;
constexpr std::uint32_t kShade = 0x38;  // the overlay's shade: its alpha over black
constexpr std::uint32_t kKeep = 255 - kShade;

enum class Way { Client, ShmPixmap, Server, CopyFirst };

struct Options {
  Way way = Way::Client;
  bool keep_size = false;
  bool keep_pixmap = false;
  bool grab_show = false;
  bool ungrabbed = false;  // the server ways without their server grab: to see what it guards
  bool steps = false;
  bool check = false;
  const char* key = "F12";
};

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

// x / 255 rounded to nearest, as the server's fill rounds.
constexpr std::uint32_t div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

std::uint32_t shaded(std::uint32_t p) {
  return div255((p >> 16 & 0xFF) * kKeep) << 16 | div255((p >> 8 & 0xFF) * kKeep) << 8 | div255((p & 0xFF) * kKeep);
}

// Each colour byte times kKeep / 255; the unused fourth byte is left alone.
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

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The time line of one press: the wall clock when the key was seen, then each step after it.
class Steps {
 public:
  Steps(Display* display, bool on) : display_(display), on_(on), start_(now_ms()) {}
  void mark(const char* step) {
    if (!on_) return;
    XSync(display_, False);
    line_ += " " + std::string(step) + "=" + std::to_string(static_cast<int>(now_ms() - start_ + 0.5));
  }
  void print() {
    if (!on_) return;
    std::printf("steps key=%.0f%s\n", start_, line_.c_str());
    std::fflush(stdout);
  }

 private:
  Display* display_;
  bool on_;
  double start_;
  std::string line_;
};

struct Cover {
  Display* display = nullptr;
  Window root = 0, window = 0;
  int width = 0, height = 0, depth = 0;
  Segment segment;
  Pixmap pixmap = 0;     // the cover's background: the shaded screen
  Pixmap unshaded = 0;   // copy-first: the screen as it was, which the grab reads
  GC copy_gc = nullptr;  // copies the screen with every window on it
  XRenderPictFormat* format = nullptr;
  bool shown = false;
  // shm-pixmap: the shaded picture in memory of ours that the server paints from, attached per press
  int shared_id = -1;
  std::uint32_t* shared = nullptr;
  XShmSegmentInfo attached{};
};

void make_pixmaps(Cover& cover, Way way) {
  cover.pixmap = XCreatePixmap(cover.display, cover.window, cover.width, cover.height, cover.depth);
  if (way == Way::CopyFirst) {
    cover.unshaded = XCreatePixmap(cover.display, cover.window, cover.width, cover.height, cover.depth);
  }
}

void free_pixmaps(Cover& cover) {
  if (cover.pixmap) XFreePixmap(cover.display, cover.pixmap);
  if (cover.attached.shmseg) {
    XShmDetach(cover.display, &cover.attached);
    cover.attached.shmseg = 0;
  }
  if (cover.unshaded) XFreePixmap(cover.display, cover.unshaded);
  cover.pixmap = cover.unshaded = 0;
}

// A black layer of the shade's alpha over the whole pixmap, drawn by the server.
void shade_on_server(Cover& cover, Pixmap pixmap) {
  const Picture picture = XRenderCreatePicture(cover.display, pixmap, cover.format, 0, nullptr);
  const XRenderColor black{0, 0, 0, static_cast<unsigned short>(kShade * 257)};
  XRenderFillRectangle(cover.display, PictOpOver, picture, &black, 0, 0, cover.width, cover.height);
  XRenderFreePicture(cover.display, picture);
}

// The shaded copy written straight from the unshaded one: one pass through the pixels.
void copy_shaded_on_server(Cover& cover) {
  const Picture from = XRenderCreatePicture(cover.display, cover.unshaded, cover.format, 0, nullptr);
  const Picture to = XRenderCreatePicture(cover.display, cover.pixmap, cover.format, 0, nullptr);
  XRenderPictFormat* a8 = XRenderFindStandardFormat(cover.display, PictStandardA8);
  const Pixmap one = XCreatePixmap(cover.display, cover.root, 1, 1, 8);
  XRenderPictureAttributes repeat{};
  repeat.repeat = RepeatNormal;
  const Picture keep = XRenderCreatePicture(cover.display, one, a8, CPRepeat, &repeat);
  const XRenderColor alpha{0, 0, 0, static_cast<unsigned short>(kKeep * 257)};
  XRenderFillRectangle(cover.display, PictOpSrc, keep, &alpha, 0, 0, 1, 1);
  XRenderComposite(cover.display, PictOpSrc, from, keep, to, 0, 0, 0, 0, 0, 0, cover.width, cover.height);
  XRenderFreePicture(cover.display, keep);
  XFreePixmap(cover.display, one);
  XRenderFreePicture(cover.display, to);
  XRenderFreePicture(cover.display, from);
}

void show(Cover& cover, bool keep) {
  XSetWindowBackgroundPixmap(cover.display, cover.window, cover.pixmap);
  if (!keep) XMoveResizeWindow(cover.display, cover.window, 0, 0, cover.width, cover.height);
  set_drawn(cover.display, cover.window, true);
  XRaiseWindow(cover.display, cover.window);
  XClearWindow(cover.display, cover.window);
}

void grab(Cover& cover, Drawable from) { XShmGetImage(cover.display, from, cover.segment.image, 0, 0, AllPlanes); }

void cover_client(Cover& cover, const Options& options, Steps& steps) {
  grab(cover, cover.root);
  steps.mark("grabbed");
  shade(cover.segment.image);
  steps.mark("shaded");
  if (!cover.pixmap) make_pixmaps(cover, options.way);
  GC gc = XCreateGC(cover.display, cover.pixmap, 0, nullptr);
  XShmPutImage(cover.display, cover.pixmap, gc, cover.segment.image, 0, 0, 0, 0, cover.width, cover.height, False);
  XFreeGC(cover.display, gc);
  steps.mark("put");
  if (options.grab_show) XGrabServer(cover.display);
  show(cover, options.keep_size);
  if (options.grab_show) XUngrabServer(cover.display);
}

// As the program does: the shaded picture is written into shared memory of ours, which the server
// attaches and paints from without a copy.
void cover_shm_pixmap(Cover& cover, const Options& options, Steps& steps) {
  grab(cover, cover.root);
  steps.mark("grabbed");
  const std::size_t bytes = static_cast<std::size_t>(cover.width) * cover.height * 4;
  if (cover.shared_id < 0) {
    cover.shared_id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    cover.shared = static_cast<std::uint32_t*>(shmat(cover.shared_id, nullptr, 0));
    shmctl(cover.shared_id, IPC_RMID, nullptr);
  }
  const auto* from = reinterpret_cast<const std::uint32_t*>(cover.segment.image->data);
  for (std::size_t i = 0; i < bytes / 4; ++i) {
    const std::uint32_t p = from[i];
    cover.shared[i] = (((p & 0xFF00FFu) * kKeep >> 8) & 0xFF00FFu) | (((p & 0xFF00u) * kKeep >> 8) & 0xFF00u);
  }
  steps.mark("shaded");
  if (!cover.pixmap) {
    cover.attached.shmid = cover.shared_id;
    cover.attached.shmaddr = reinterpret_cast<char*>(cover.shared);
    cover.attached.readOnly = False;
    XShmAttach(cover.display, &cover.attached);
    cover.pixmap = XShmCreatePixmap(cover.display, cover.window, cover.attached.shmaddr, &cover.attached, cover.width,
                                    cover.height, cover.depth);
  }
  steps.mark("put");
  if (options.grab_show) XGrabServer(cover.display);
  show(cover, options.keep_size);
  if (options.grab_show) XUngrabServer(cover.display);
}

void cover_server(Cover& cover, const Options& options, Steps& steps) {
  if (!cover.pixmap) make_pixmaps(cover, options.way);
  if (!options.ungrabbed) XGrabServer(cover.display);
  grab(cover, cover.root);
  steps.mark("grabbed");
  XCopyArea(cover.display, cover.root, cover.pixmap, cover.copy_gc, 0, 0, cover.width, cover.height, 0, 0);
  steps.mark("copied");
  shade_on_server(cover, cover.pixmap);
  steps.mark("shaded");
  show(cover, options.keep_size);
  if (!options.ungrabbed) XUngrabServer(cover.display);
}

void cover_copy_first(Cover& cover, const Options& options, Steps& steps) {
  if (!cover.pixmap) make_pixmaps(cover, options.way);
  XGrabServer(cover.display);
  XCopyArea(cover.display, cover.root, cover.unshaded, cover.copy_gc, 0, 0, cover.width, cover.height, 0, 0);
  steps.mark("copied");
  copy_shaded_on_server(cover);
  steps.mark("shaded");
  show(cover, options.keep_size);
  XUngrabServer(cover.display);
  XFlush(cover.display);
  steps.mark("shown");
  grab(cover, cover.unshaded);
  steps.mark("grabbed");
}

// How many pixels of the cover differ from the grabbed picture shaded here.
long mismatches(Cover& cover) {
  XImage* shown = XGetImage(cover.display, cover.pixmap, 0, 0, cover.width, cover.height, AllPlanes, ZPixmap);
  if (!shown) return -1;
  long differ = 0;
  for (int y = 0; y < cover.height; ++y) {
    for (int x = 0; x < cover.width; ++x) {
      const std::uint32_t grabbed = XGetPixel(cover.segment.image, x, y) & 0xFFFFFF;
      if ((XGetPixel(shown, x, y) & 0xFFFFFF) != shaded(grabbed)) ++differ;
    }
  }
  XDestroyImage(shown);
  return differ;
}

void press(Cover& cover, const Options& options) {
  Steps steps(cover.display, options.steps);
  if (options.way == Way::Client) cover_client(cover, options, steps);
  if (options.way == Way::ShmPixmap) cover_shm_pixmap(cover, options, steps);
  if (options.way == Way::Server) cover_server(cover, options, steps);
  if (options.way == Way::CopyFirst) cover_copy_first(cover, options, steps);
  XFlush(cover.display);
  if (options.way != Way::CopyFirst) steps.mark("shown");
  steps.print();
  cover.shown = true;
  if (options.check && (options.way == Way::Server || options.way == Way::CopyFirst)) {
    std::printf("check differing=%ld\n", mismatches(cover));
    std::fflush(stdout);
  }
}

void take_down(Cover& cover, const Options& options) {
  set_drawn(cover.display, cover.window, false);
  if (!options.keep_size) XMoveResizeWindow(cover.display, cover.window, kParked, kParked, 1, 1);
  if (!options.keep_pixmap) {
    XSetWindowBackgroundPixmap(cover.display, cover.window, None);
    free_pixmaps(cover);
  }
  cover.shown = false;
  XFlush(cover.display);
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--way" && i + 1 < argc) {
      const std::string way = argv[++i];
      if (way == "client") options.way = Way::Client;
      else if (way == "shm-pixmap") options.way = Way::ShmPixmap;
      else if (way == "server") options.way = Way::Server;
      else if (way == "copy-first") options.way = Way::CopyFirst;
      else return false;
    } else if (arg == "--keep") {
      options.keep_size = options.keep_pixmap = true;
    } else if (arg == "--keep-size") {
      options.keep_size = true;
    } else if (arg == "--keep-pixmap") {
      options.keep_pixmap = true;
    } else if (arg == "--ungrabbed") {
      options.ungrabbed = true;
    } else if (arg == "--grab-show") {
      options.grab_show = true;
    } else if (arg == "--steps") {
      options.steps = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg.rfind("--", 0) == 0) {
      return false;
    } else {
      options.key = argv[i];
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: bare_cover [--way client|shm-pixmap|server|copy-first] [--keep | --keep-size | --keep-pixmap]\n"
                 "                  [--grab-show] [--ungrabbed] [--steps] [--check] [KEYSYM]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int render_event = 0, render_error = 0;
  if (!display || !XShmQueryExtension(display) || !XRenderQueryExtension(display, &render_event, &render_error)) {
    std::fprintf(stderr, "bare_cover: no display with shared memory and render\n");
    return 2;
  }
  Cover cover;
  cover.display = display;
  cover.root = DefaultRootWindow(display);
  cover.width = DisplayWidth(display, 0);
  cover.height = DisplayHeight(display, 0);
  cover.depth = DefaultDepth(display, 0);
  cover.format = XRenderFindVisualFormat(display, DefaultVisual(display, 0));
  if (!make_segment(display, cover.width, cover.height, cover.segment) || !cover.format) {
    std::fprintf(stderr, "bare_cover: no shared segment\n");
    return 2;
  }
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  cover.copy_gc = XCreateGC(display, cover.root, GCSubwindowMode, &values);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixmap = None;
  const bool full = options.keep_size;
  cover.window = XCreateWindow(display, cover.root, full ? 0 : kParked, full ? 0 : kParked, full ? cover.width : 1,
                               full ? cover.height : 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixmap, &attributes);
  XShapeCombineRectangles(display, cover.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  set_drawn(display, cover.window, false);
  XMapWindow(display, cover.window);
  const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(options.key));
  XGrabKey(display, key, ControlMask, cover.root, True, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  pollfd watch{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == KeyPress && !cover.shown) press(cover, options);
    }
    // A shown cover goes once a second has passed without an event (the key's release comes at once).
    if (poll(&watch, 1, cover.shown ? 1000 : -1) == 0 && cover.shown) take_down(cover, options);
  }
}
