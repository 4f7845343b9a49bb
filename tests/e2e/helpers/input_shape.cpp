// Tells whether a window takes pointer input, the way the X server decides it: prints "none" when the
// window's input shape is empty (clicks pass through to what lies beneath) and "some" otherwise.
// Usage: input_shape WINDOW_ID (decimal or 0x hex). Exits 1 when the window cannot be read.

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace {

bool failed = false;

int note_error(Display*, XErrorEvent*) {
  failed = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: input_shape WINDOW_ID\n", stderr);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display || !window) return 1;
  int event_base = 0, error_base = 0;
  if (!XShapeQueryExtension(display, &event_base, &error_base)) return 1;
  XSetErrorHandler(note_error);
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, window, ShapeInput, &count, &ordering);
  XSync(display, False);
  int area = 0;
  for (int i = 0; i < count; ++i) area += rects[i].width * rects[i].height;
  if (rects) XFree(rects);
  XCloseDisplay(display);
  if (failed) return 1;
  std::puts(area > 0 ? "some" : "none");
  return 0;
}
