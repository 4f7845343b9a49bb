#include "platform/linux/upload_pool.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

// After the toolkit's headers: Xlib's macros would rewrite names in them.
#include <X11/Xlib.h>

namespace tovenix::platform::linux {

void release_idle_upload_pool(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return;
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  // cairo frees a picture's part of a pool once the server has carried out the request that read it.
  XSync(x, False);
  const int screen = DefaultScreen(x);
  cairo_surface_t* root = cairo_xlib_surface_create(x, DefaultRootWindow(x), DefaultVisual(x, screen), 1, 1);
  // Large enough that cairo makes it in its shared memory (a few hundred bytes and up), too small to
  // be a pixmap of the server's.
  constexpr int kSide = 16;
  cairo_surface_t* probe = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_surface_destroy(probe);
  cairo_surface_destroy(root);
}

}  // namespace tovenix::platform::linux
