#include "platform/linux/webview_cover.h"

#include <gdk/gdkx.h>

// After the toolkit's headers: Xlib's macros would rewrite names in them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace tovenix::platform::linux {
namespace {

constexpr int kParked = -16000;

// Makes the window's bounding shape empty (nothing of it is drawn) or whole again.
void set_drawn(::Display* display, ::Window window, bool drawn) {
  if (drawn) {
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  }
}

// Whether the screen's pixels are laid out as cairo's native ARGB on this machine (blue, green, red and
// one unused byte), so the picture goes to the server as it is.
bool takes_cairo_pixels(::Display* display) {
  const int screen = DefaultScreen(display);
  const Visual* visual = DefaultVisual(display, screen);
  return DefaultDepth(display, screen) == 24 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
         visual->blue_mask == 0xFF && ImageByteOrder(display) == LSBFirst && XShmQueryExtension(display);
}

// One shared-memory segment for one upload; it goes with the upload.
class UploadSegment {
 public:
  UploadSegment(::Display* display, std::size_t bytes) : display_(display) {
    info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info_.shmid < 0) return;
    void* address = shmat(info_.shmid, nullptr, 0);
    // Marked for removal at once: the segment goes with its last detach, also if we crash.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return;
    info_.shmaddr = static_cast<char*>(address);
    info_.readOnly = True;
    attached_ = XShmAttach(display_, &info_) != 0;
  }
  ~UploadSegment() {
    if (attached_) {
      XShmDetach(display_, &info_);
      XSync(display_, False);  // the server has let go of the segment before it is unmapped
    }
    if (info_.shmaddr) shmdt(info_.shmaddr);
  }
  UploadSegment(const UploadSegment&) = delete;
  UploadSegment& operator=(const UploadSegment&) = delete;

  bool ready() const { return attached_; }
  XShmSegmentInfo* info() { return &info_; }

 private:
  ::Display* display_;
  XShmSegmentInfo info_{};
  bool attached_ = false;
};

}  // namespace

NativeCover::NativeCover(GdkDisplay* display) : display_(display) {}

NativeCover::~NativeCover() {
  if (!window_) return;
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  if (pixmap_) XFreePixmap(display, pixmap_);
  XDestroyWindow(display, window_);
  gdk_x11_display_error_trap_pop_ignored(display_);
}

bool NativeCover::ensure_window() {
  if (window_) return true;
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  if (!takes_cairo_pixels(display)) return false;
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
  XMapWindow(display, window);
  if (gdk_x11_display_error_trap_pop(display_) != 0) return false;
  window_ = window;
  return true;
}

bool NativeCover::upload(int width, int height, const std::uint8_t* pixels, std::size_t stride) {
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  const int screen = DefaultScreen(display);
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  UploadSegment segment(display, row * static_cast<std::size_t>(height));
  if (!segment.ready()) return false;
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, segment.info()->shmaddr,
                                  segment.info(), static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image) return false;
  for (int y = 0; y < height; ++y) {
    std::memcpy(image->data + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line),
                pixels + static_cast<std::size_t>(y) * stride, row);
  }
  pixmap_ = XCreatePixmap(display, window_, static_cast<unsigned>(width), static_cast<unsigned>(height), 24);
  GC gc = XCreateGC(display, pixmap_, 0, nullptr);
  XShmPutImage(display, pixmap_, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
               False);
  XFreeGC(display, gc);
  image->data = nullptr;  // the pixels belong to the segment
  XDestroyImage(image);
  return true;  // the segment's end waits until the server has copied the picture
}

bool NativeCover::show(const CoverRect& rect, const std::uint8_t* pixels, std::size_t stride) {
  const int x = rect.x, y = rect.y, width = rect.width, height = rect.height;
  if (width < 1 || height < 1 || !ensure_window()) return false;
  hide();
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  const bool uploaded = upload(width, height, pixels, stride);
  if (uploaded) {
    // The server paints the background itself, at once and on every exposure.
    XSetWindowBackgroundPixmap(display, window_, pixmap_);
    XMoveResizeWindow(display, window_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    set_drawn(display, window_, true);
    XRaiseWindow(display, window_);
    XClearWindow(display, window_);
    XFlush(display);
  }
  if (gdk_x11_display_error_trap_pop(display_) != 0 || !uploaded) {
    park();
    return false;
  }
  shown_ = true;
  return true;
}

void NativeCover::hide() {
  if (!window_ || (!shown_ && !pixmap_)) return;
  park();
}

void NativeCover::park() {
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  set_drawn(display, window_, false);
  XMoveResizeWindow(display, window_, kParked, kParked, 1, 1);
  XSetWindowBackgroundPixmap(display, window_, None);
  if (pixmap_) XFreePixmap(display, pixmap_);
  pixmap_ = 0;
  XFlush(display);
  gdk_x11_display_error_trap_pop_ignored(display_);
  shown_ = false;
}

}  // namespace tovenix::platform::linux
