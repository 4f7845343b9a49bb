#include "platform/linux/segment_pixmap.h"

#include "platform/linux/shared_pixels.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

// After the toolkit's headers: Xlib's macros would rewrite names in them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <utility>

namespace tovenix::platform::linux {
namespace {

// The screen's depth the pictures are shown at: cairo's native ARGB less its alpha byte.
constexpr unsigned kDepth = 24;

// Whether the screen's pixels are laid out as cairo's native ARGB on this machine (blue, green, red and
// one unused byte), so a picture goes to the server as it is.
bool takes_cairo_pixels(::Display* display) {
  const int screen = DefaultScreen(display);
  const Visual* visual = DefaultVisual(display, screen);
  return DefaultDepth(display, screen) == static_cast<int>(kDepth) && visual->red_mask == 0xFF0000 &&
         visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF && ImageByteOrder(display) == LSBFirst &&
         XShmQueryExtension(display);
}

// Whether the server can draw from a pixmap whose pixels live in our shared memory, so a picture is
// never copied into the server at all.
bool shares_pixmaps(::Display* display) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  return XShmQueryVersion(display, &major, &minor, &pixmaps) && pixmaps && XShmPixmapFormat(display) == ZPixmap;
}

// The server cannot attach our memory from another machine or namespace. Asked with a segment of one
// pixel, so that no picture is ever waited for on its way to the screen.
bool reaches_shared_memory(GdkDisplay* display) {
  gdk_x11_display_error_trap_push(display);
  bool attached = false;
  {
    AttachedSegment probe(display, 4);
    attached = probe.ready();
  }  // its detach waits for the server, which has tried the attach by then
  const bool failed = gdk_x11_display_error_trap_pop(display) != 0;
  return attached && !failed;
}

ServerSharing ask_server(GdkDisplay* display) {
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  ServerSharing sharing;
  sharing.takes_cairo_pixels = takes_cairo_pixels(x);
  if (!sharing.takes_cairo_pixels) return sharing;
  sharing.shares_pixmaps = shares_pixmaps(x);
  sharing.reaches = reaches_shared_memory(display);
  return sharing;
}

}  // namespace

const ServerSharing& server_sharing(GdkDisplay* display) {
  static constexpr char kKey[] = "tovenix-server-sharing";
  if (const auto* known = static_cast<const ServerSharing*>(g_object_get_data(G_OBJECT(display), kKey))) return *known;
  auto* sharing = new ServerSharing(ask_server(display));
  g_object_set_data_full(G_OBJECT(display), kKey, sharing, [](gpointer data) { delete static_cast<ServerSharing*>(data); });
  return *sharing;
}

// ---- AttachedSegment ----

struct AttachedSegment::Info {
  XShmSegmentInfo shm{};
  std::unique_ptr<SharedPixels> own;
};

AttachedSegment::AttachedSegment(GdkDisplay* display, int id, const std::uint8_t* pixels)
    : display_(display), info_(std::make_unique<Info>()) {
  info_->shm.shmid = id;
  pixels_ = const_cast<std::uint8_t*>(pixels);
  attach();
}

AttachedSegment::AttachedSegment(GdkDisplay* display, std::size_t bytes)
    : display_(display), info_(std::make_unique<Info>()) {
  info_->own = SharedPixels::make(bytes);
  if (!info_->own) return;
  info_->shm.shmid = info_->own->id();
  pixels_ = info_->own->data();
  attach();
}

AttachedSegment::~AttachedSegment() {
  if (!attached_) return;
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  XShmDetach(display, &info_->shm);
  // The server attaches the segment when it reads the request; it must have done so before our last
  // detach could remove the segment. Off the way to the screen: the picture has done its work by now.
  XSync(display, False);
}

void AttachedSegment::attach() {
  info_->shm.shmaddr = reinterpret_cast<char*>(pixels_);
  // Writable for the server: it refuses to make a pixmap of a segment it may only read.
  info_->shm.readOnly = False;
  attached_ = XShmAttach(GDK_DISPLAY_XDISPLAY(display_), &info_->shm) != 0;
}

unsigned long AttachedSegment::create_pixmap(unsigned long drawable, unsigned width, unsigned height) const {
  return XShmCreatePixmap(GDK_DISPLAY_XDISPLAY(display_), drawable, info_->shm.shmaddr, &info_->shm, width, height,
                          kDepth);
}

unsigned long AttachedSegment::copy_into_pixmap(unsigned long drawable, unsigned width, unsigned height) const {
  ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
  XImage* image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)), kDepth, ZPixmap,
                                  info_->shm.shmaddr, &info_->shm, width, height);
  if (!image) return 0;
  const ::Pixmap pixmap = XCreatePixmap(display, drawable, width, height, kDepth);
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XShmPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height, False);
  XFreeGC(display, gc);
  image->data = nullptr;  // the pixels belong to the segment
  XDestroyImage(image);
  return pixmap;
}

// ---- SegmentPixmap ----

std::unique_ptr<SegmentPixmap> SegmentPixmap::make(GdkDisplay* display, const SegmentPicture& picture) {
  if (picture.id < 0 || picture.width == 0 || picture.height == 0) return nullptr;
  auto segment = std::make_unique<AttachedSegment>(display, picture.id, picture.pixels);
  if (!segment->ready()) return nullptr;
  const unsigned long pixmap =
      segment->create_pixmap(DefaultRootWindow(GDK_DISPLAY_XDISPLAY(display)), picture.width, picture.height);
  return std::unique_ptr<SegmentPixmap>(new SegmentPixmap(display, picture, std::move(segment), pixmap));
}

SegmentPixmap::SegmentPixmap(GdkDisplay* display, const SegmentPicture& picture, std::unique_ptr<AttachedSegment> segment,
                             unsigned long pixmap)
    : display_(display), picture_(picture), segment_(std::move(segment)), pixmap_(pixmap) {}

SegmentPixmap::~SegmentPixmap() {
  gdk_x11_display_error_trap_push(display_);
  if (source_) {
    // Lets go of what cairo made of the pixmap on the server before the pixmap goes.
    cairo_surface_finish(source_);
    cairo_surface_destroy(source_);
  }
  XFreePixmap(GDK_DISPLAY_XDISPLAY(display_), pixmap_);
  segment_.reset();
  gdk_x11_display_error_trap_pop_ignored(display_);
}

cairo_surface_t* SegmentPixmap::cairo_source() {
  if (!source_) {
    ::Display* display = GDK_DISPLAY_XDISPLAY(display_);
    source_ = cairo_xlib_surface_create(display, pixmap_, DefaultVisual(display, DefaultScreen(display)),
                                        static_cast<int>(picture_.width), static_cast<int>(picture_.height));
  }
  return source_;
}

}  // namespace tovenix::platform::linux
