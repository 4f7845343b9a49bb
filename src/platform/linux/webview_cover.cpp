#include "platform/linux/webview_cover.h"

#include "platform/linux/segment_pixmap.h"

#include <gdk/gdkx.h>

// After the toolkit's headers: Xlib's macros would rewrite names in them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/shape.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tovenix::platform::linux {
namespace {

constexpr int kParked = -16000;

// How long `show` waits at most for the picture to reach the screen. A compositor that draws the
// screen in software repaints within a few frames; one that draws elsewhere (a window of its own that
// the server does not report as the screen's) is never seen to, and costs the window no more than this.
constexpr std::chrono::milliseconds kLongestWaitForScreen{120};

// Makes the window's bounding shape empty (nothing of it is drawn) or whole again.
void set_drawn(::Display* display, ::Window window, bool drawn) {
  if (drawn) {
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  }
}

// A watch on what is drawn on the screen, and a few of the picture's pixels that show when the
// picture is there.
struct ScreenWatch {
  int notify_type = 0;
  Damage damage = 0;
  struct Sample {
    int x = 0, y = 0;          // on the screen
    unsigned long colour = 0;  // 0xRRGGBB
  };
  std::vector<Sample> samples;
};

Bool is_report_of(::Display*, XEvent* event, XPointer data) {
  const auto* watch = reinterpret_cast<const ScreenWatch*>(data);
  return event->type == watch->notify_type &&
         reinterpret_cast<const XDamageNotifyEvent*>(event)->damage == watch->damage;
}

bool samples_show(::Display* display, const ScreenWatch& watch) {
  for (const ScreenWatch::Sample& sample : watch.samples) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), sample.x, sample.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    if (pixel != sample.colour) return false;
  }
  return true;
}

// Waits until the screen shows the watch's samples, or until `deadline`. Damage reports wake the wait:
// once what was drawn since the last look covers `rect` (clipped to the screen), the samples are read
// from the screen as any other program reads it. Only the watch's reports are taken from the
// connection: the toolkit's events stay queued for it.
bool wait_until_shown(::Display* display, const ScreenWatch& watch, XRectangle rect,
                      std::chrono::steady_clock::time_point deadline) {
  Region drawn = XCreateRegion();
  bool shown = false;
  XFlush(display);
  while (!shown) {
    XEvent event;
    while (XCheckIfEvent(display, &event, is_report_of, reinterpret_cast<XPointer>(const_cast<ScreenWatch*>(&watch)))) {
      XRectangle area = reinterpret_cast<const XDamageNotifyEvent*>(&event)->area;
      XUnionRectWithRegion(&area, drawn, drawn);
    }
    if (XRectInRegion(drawn, rect.x, rect.y, rect.width, rect.height) == RectangleIn) {
      shown = samples_show(display, watch);
      if (shown) break;
      // Drawn, but not yet with the picture (the compositor's repaint of an earlier change).
      XDestroyRegion(drawn);
      drawn = XCreateRegion();
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (poll(&connection, 1, static_cast<int>(left.count())) > 0) XEventsQueued(display, QueuedAfterReading);
  }
  XDestroyRegion(drawn);
  return shown;
}

// The picture's pixels at the middle and at the last corner of its part on the screen.
std::vector<ScreenWatch::Sample> samples_of(const CoverPicture& picture, const CoverRect& rect, XRectangle visible) {
  std::vector<ScreenWatch::Sample> samples;
  if (visible.width == 0 || visible.height == 0) return samples;
  const int points[][2] = {{visible.x + visible.width / 2, visible.y + visible.height / 2},
                           {visible.x + visible.width - 1, visible.y + visible.height - 1}};
  for (const auto& point : points) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, picture.pixels + std::size_t(point[1] - rect.y) * picture.stride + std::size_t(point[0] - rect.x) * 4, 4);
    samples.push_back({point[0], point[1], pixel & 0xFFFFFFu});
  }
  return samples;
}

// The part of `rect` on the screen.
XRectangle on_screen(::Display* display, const CoverRect& rect) {
  const int screen = DefaultScreen(display);
  const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.width, DisplayWidth(display, screen));
  const int bottom = std::min(rect.y + rect.height, DisplayHeight(display, screen));
  return XRectangle{static_cast<short>(left), static_cast<short>(top), static_cast<unsigned short>(std::max(right - left, 0)),
                    static_cast<unsigned short>(std::max(bottom - top, 0))};
}

// What of `from` lies outside `cut`: up to four bands, the ones above and below as wide as `from`.
std::vector<CoverRect> outside(const std::optional<CoverRect>& from, const std::optional<CoverRect>& cut) {
  if (!from) return {};
  if (!cut) return {*from};
  const int left = std::max(from->x, cut->x), right = std::min(from->x + from->width, cut->x + cut->width);
  const int top = std::max(from->y, cut->y), bottom = std::min(from->y + from->height, cut->y + cut->height);
  if (left >= right || top >= bottom) return {*from};
  std::vector<CoverRect> bands;
  const auto add = [&](int x, int y, int width, int height) {
    if (width > 0 && height > 0) bands.push_back(CoverRect{x, y, width, height});
  };
  add(from->x, from->y, from->width, top - from->y);
  add(from->x, bottom, from->width, from->y + from->height - bottom);
  add(from->x, top, left - from->x, bottom - top);
  add(right, top, from->x + from->width - right, bottom - top);
  return bands;
}

}  // namespace

// The toolkit's filter of every event on its connection, which hands the cover the answers to its marks.
struct CoverEvents {
  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* cover = static_cast<NativeCover*>(data);
    const XEvent* event = static_cast<const XEvent*>(native);
    if (event->type != PropertyNotify || event->xproperty.window != cover->window_ ||
        event->xproperty.atom != cover->mark_) {
      return GDK_FILTER_CONTINUE;
    }
    if (!cover->awaiting_drawn_.empty()) {
      std::function<void()> done = std::move(cover->awaiting_drawn_.front());
      cover->awaiting_drawn_.pop_front();
      done();
    }
    return GDK_FILTER_REMOVE;
  }
};

NativeCover::NativeCover(GdkDisplay* display) : display_(display) {}

NativeCover::~NativeCover() {
  if (!window_) return;
  gdk_window_remove_filter(nullptr, CoverEvents::filter, this);
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  let_go();
  gdk_x11_display_error_trap_push(display_);
  XDestroyWindow(display, window_);
  gdk_x11_display_error_trap_pop_ignored(display_);
}

bool NativeCover::ensure_window() {
  if (window_) return true;
  const ServerSharing& sharing = server_sharing(display_);
  if (!sharing.takes_cairo_pixels || !sharing.reaches) return false;
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // placed at once, without the window manager
  attributes.background_pixmap = None;
  gdk_x11_display_error_trap_push(display_);
  const ::Window window =
      XCreateWindow(display, DefaultRootWindow(display), kParked, kParked, 1, 1, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
  // No input ever: clicks and the wheel reach the window it covers.
  XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  set_drawn(display, window, false);
  XStoreName(display, window, "Tovenix");
  // Only the changes of its own mark (`after_drawn`) are asked for.
  XSelectInput(display, window, PropertyChangeMask);
  XMapWindow(display, window);
  if (gdk_x11_display_error_trap_pop(display_) != 0) return false;
  window_ = window;
  mark_ = XInternAtom(display, "_TOVENIX_COVER_MARK", False);
  gdk_window_add_filter(nullptr, CoverEvents::filter, this);
  int damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event_, &damage_error)) damage_event_ = -1;
  return true;
}

bool NativeCover::upload(const CoverPicture& picture) {
  const auto width = static_cast<unsigned>(picture.width), height = static_cast<unsigned>(picture.height);
  const std::size_t row = std::size_t{width} * 4;
  const bool shares_pixmaps = server_sharing(display_).shares_pixmaps;
  if (shares_pixmaps && picture.shared_id >= 0 && picture.stride == row) {
    // The server paints straight from the memory the picture was made in: not one copy of it. The
    // caller refills the same memory for its next picture, so the pixmap made of it last time shows
    // that picture as well.
    const SegmentPicture wanted{picture.shared_id, picture.pixels, width, height};
    if (kept_ && kept_->picture() == wanted) return true;
    let_go();
    kept_ = SegmentPixmap::make(display_, wanted);
    if (!kept_) return false;
    pixmap_ = kept_->pixmap();
    return true;
  }
  let_go();
  auto copy = std::make_unique<AttachedSegment>(display_, row * height);
  if (!copy->ready()) return false;
  for (unsigned y = 0; y < height; ++y) {
    std::memcpy(copy->data() + y * row, picture.pixels + y * picture.stride, row);
  }
  pixmap_ = shares_pixmaps ? copy->create_pixmap(window_, width, height) : copy->copy_into_pixmap(window_, width, height);
  if (!pixmap_) return false;
  copy_ = std::move(copy);
  return true;
}

bool NativeCover::show(const CoverRect& rect, const CoverPicture& picture) {
  const int width = rect.width, height = rect.height;
  if (width < 1 || height < 1 || picture.width != width || picture.height != height || !ensure_window()) return false;
  hide();
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  const bool uploaded = upload(picture);
  if (uploaded) {
    // Everything drawn on the screen from now on is reported: without a compositor the server's paint
    // of the cover, with one the compositor's repaint of the screen.
    const XRectangle visible = on_screen(display, rect);
    const ScreenWatch watch{damage_event_ + XDamageNotify,
                            damage_event_ >= 0 ? XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles) : 0,
                            samples_of(picture, rect, visible)};
    // One step for every other program, the compositor too: the window is drawn whole with the new
    // picture, never for a moment with what it held before.
    XGrabServer(display);
    XSetWindowBackgroundPixmap(display, window_, pixmap_);
    place(rect);
    // Raised while it has no shape, which draws nothing; its whole shape then exposes all of it at
    // once, and the server paints an exposed window's background itself: one paint of the picture,
    // with one report of the change to a compositor.
    XRaiseWindow(display, window_);
    set_drawn(display, window_, true);
    XUngrabServer(display);
    // The window's own first frame beneath the cover (its resize to the full size, its page) asks the
    // server, and the compositor, for much more drawing than the cover does; asked for at the same
    // time, it holds the cover back by tens of milliseconds at 4K. So the cover is put on the screen
    // first, and the toolkit goes on after.
    if (watch.damage) {
      wait_until_shown(display, watch, visible, std::chrono::steady_clock::now() + kLongestWaitForScreen);
      XDamageDestroy(display, watch.damage);
    }
    XFlush(display);
  }
  // Whether the server reaches our shared memory was settled with a tiny segment when the window was
  // made, not here: an error would be known only after a round trip.
  gdk_x11_display_error_trap_pop_ignored(display_);
  if (!uploaded) {
    let_go();
    park();
    return false;
  }
  shown_ = true;
  return true;
}

void NativeCover::prepare(const CoverPicture& picture) {
  const bool shared = picture.shared_id >= 0 && picture.stride == std::size_t(picture.width) * 4;
  if (placed_ || !shared || picture.width < 1 || picture.height < 1 || !ensure_window()) return;
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  if (server_sharing(display_).shares_pixmaps && upload(picture)) {
    // At the screen's corner rather than off it: the server then fills the window's new memory with
    // what the screen shows there, so every page of it is in place before the first capture. Its
    // empty shape keeps all of it off the screen.
    place(CoverRect{0, 0, picture.width, picture.height});
    // The server maps our memory afresh when it attaches it, and its first paint from it would fault
    // in every page on the way to the screen (8,100 at 4K): a copy of the picture onto itself, which
    // leaves it as it is, does that now.
    GC gc = XCreateGC(display, pixmap_, 0, nullptr);
    XCopyArea(display, pixmap_, pixmap_, gc, 0, 0, static_cast<unsigned>(picture.width),
              static_cast<unsigned>(picture.height), 0, 0);
    XFreeGC(display, gc);
  }
  XFlush(display);
  gdk_x11_display_error_trap_pop_ignored(display_);
}

void NativeCover::show_clear(const std::optional<CoverRect>& clear, const UnshadedPixels& unshaded) {
  if (!shown_ || clear == clear_) return;
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  for (const CoverRect& left : outside(clear_, clear)) {
    XClearArea(display, window_, left.x, left.y, static_cast<unsigned>(left.width), static_cast<unsigned>(left.height),
               False);
  }
  for (const CoverRect& entered : outside(clear, clear_)) put_unshaded(entered, unshaded);
  XFlush(display);
  gdk_x11_display_error_trap_pop_ignored(display_);
  clear_ = clear;
}

// Drawn straight into the window rather than into its background, which is the shaded picture in the
// memory the window beneath paints from as well.
void NativeCover::put_unshaded(const CoverRect& part, const UnshadedPixels& unshaded) {
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  const std::size_t stride = std::size_t(part.width) * 4;
  std::vector<std::uint8_t> pixels(stride * std::size_t(part.height));
  unshaded(part, pixels.data(), stride);
  const int screen = DefaultScreen(display);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                               ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(part.width),
                               static_cast<unsigned>(part.height), 32, static_cast<int>(stride));
  if (!image) return;
  XPutImage(display, window_, DefaultGC(display, screen), image, 0, 0, part.x, part.y, static_cast<unsigned>(part.width),
            static_cast<unsigned>(part.height));
  image->data = nullptr;  // the vector's
  XDestroyImage(image);
}

void NativeCover::after_drawn(std::function<void()> done) {
  if (!window_) return done();
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  const long value = 0;
  XChangeProperty(display, window_, mark_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  XFlush(display);
  awaiting_drawn_.push_back(std::move(done));
}

// The window keeps its place and size between uses: a window resized anew each time makes the server
// (and a compositor) allocate and fill memory for all its pixels on the way to the screen, tens of
// milliseconds at 4K. Its empty shape keeps it off the screen meanwhile.
void NativeCover::place(const CoverRect& rect) {
  if (placed_ && *placed_ == rect) return;
  XMoveResizeWindow(GDK_DISPLAY_XDISPLAY(display_), window_, rect.x, rect.y, static_cast<unsigned>(rect.width),
                    static_cast<unsigned>(rect.height));
  placed_ = rect;
}

void NativeCover::hide() {
  if (!window_ || !shown_) return;
  park();
  // A copy of ours goes now; memory of the caller's stays attached for its next picture.
  if (!kept_) let_go();
}

void NativeCover::let_go_of_memory(const std::uint8_t* pixels) {
  if (!shown_ && kept_ && kept_->picture().pixels == pixels) let_go();
}

void NativeCover::let_go() {
  if (!window_ || (!pixmap_ && !kept_ && !copy_)) return;
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  XSetWindowBackgroundPixmap(display, window_, None);
  // The pixmap of the caller's memory goes with it; a copy's is ours.
  if (pixmap_ && !kept_) XFreePixmap(display, pixmap_);
  pixmap_ = 0;
  kept_.reset();
  copy_.reset();
  XFlush(display);
  gdk_x11_display_error_trap_pop_ignored(display_);
}

void NativeCover::park() {
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  set_drawn(display, window_, false);
  XFlush(display);
  gdk_x11_display_error_trap_pop_ignored(display_);
  shown_ = false;
  clear_.reset();
}

}  // namespace tovenix::platform::linux
