// X11 cannot leave a window out of a screen grab: the root window holds whatever is on top, and during a
// recording that is our overlay with the toolbar, the clock and the marks the user is drawing. So the
// stream does not read the root. It redirects the root's children off-screen (Composite, automatic mode:
// the server still shows them as before, and a compositing manager's own redirection stays in force),
// after which every top-level window keeps its own complete contents however it is covered. A frame is
// then put together the way the screen is: the desktop background, then each other program's top-level
// window under the crop, bottom to top, translucent ones blended over what lies beneath; the windows
// the stream was told to leave out (the capture overlay) are skipped. The user keeps seeing the live marks on the overlay while the
// frames show the desktop beneath it, and the compositor draws each mark into the frame exactly once.
//
// Without the Composite extension the stream reads the root window as it is and says that it cannot
// leave windows out.

#include "platform/linux/x11_screen_stream.h"

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_damage.h"
#include "platform/linux/x11_pixels.h"

// After our headers: Xlib's Status macro would rewrite the project's Status type.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovenix::platform::linux {
namespace {

// One top-level window's part of the frame.
struct Layer {
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  int x = 0, y = 0, width = 0, height = 0;  // inside the border, root coordinates
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The server's answer to a request sent through XCB, or none when it answered with an error. The error
// is taken here, so that it never reaches the connection's error handler, where it would count against
// a later read.
template <class Reply, class Cookie>
XcbReply<Reply> answer(Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* xcb,
                       Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  XcbReply<Reply> answered(reply(xcb, cookie, &error));
  std::free(error);
  return answered;
}

// A rectangle in root coordinates.
struct Box {
  std::int64_t x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};
Box intersect(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
bool contains(const Box& outer, const Box& inner) {
  return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}
Box box_of(const Layer& layer) {
  return {layer.x, layer.y, std::int64_t{layer.x} + layer.width, std::int64_t{layer.y} + layer.height};
}

// How the pixels of one visual are laid out, with the alpha byte of a translucent visual.
struct VisualLayout {
  PixelLayout colour;
  std::optional<std::uint32_t> alpha_shift;
};

std::optional<VisualLayout> visual_layout(::Display* display, Visual* visual, int depth) {
  if (!visual || (depth != 24 && depth != 32)) return std::nullopt;
  const bool server_lsb = ImageByteOrder(display) == LSBFirst;
  const bool swapped = server_lsb != (std::endian::native == std::endian::little);
  auto colour = layout_from_masks(static_cast<std::uint32_t>(visual->red_mask),
                                  static_cast<std::uint32_t>(visual->green_mask),
                                  static_cast<std::uint32_t>(visual->blue_mask), 32, swapped);
  if (!colour) return std::nullopt;
  VisualLayout layout{*colour, std::nullopt};
  if (depth == 32) {
    const std::uint32_t used = (1u << colour->red_shift) | (1u << colour->green_shift) | (1u << colour->blue_shift);
    for (std::uint32_t shift = 0; shift <= 24; shift += 8) {
      if (!(used & (1u << shift))) layout.alpha_shift = shift;
    }
  }
  return layout;
}

// Blends `count` premultiplied server pixels over RGBA `dst`.
void blend_row(const VisualLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  const PixelLayout& c = layout.colour;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t v;
    std::memcpy(&v, src + 4 * std::size_t{i}, 4);
    if (c.swapped) v = __builtin_bswap32(v);
    const std::uint32_t a = (v >> *layout.alpha_shift) & 0xFF;
    std::uint8_t* out = dst + 4 * std::size_t{i};
    const std::uint32_t keep = 255 - a;
    const auto over = [&](std::uint32_t shift, std::uint8_t& d) {
      const std::uint32_t s = (v >> shift) & 0xFF;
      d = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, s + (d * keep + 127) / 255));
    };
    over(c.red_shift, out[0]);
    over(c.green_shift, out[1]);
    over(c.blue_shift, out[2]);
    out[3] = 255;
  }
}

// A shared-memory segment the server copies pixels into; unusable connections read through the socket.
class PixelReader {
 public:
  PixelReader(X11Connection& connection, std::size_t bytes) : connection_(connection) {
    if (!XShmQueryExtension(connection.get())) return;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return;
    void* address = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return;
    segment_.shmid = id;
    segment_.shmaddr = static_cast<char*>(address);
    segment_.readOnly = False;
    connection.clear_error();
    XShmAttach(connection.get(), &segment_);
    if (connection.sync_error()) {
      shmdt(address);
      connection.clear_error();
      return;
    }
    attached_ = true;
  }
  ~PixelReader() {
    if (!attached_) return;
    XShmDetach(connection_.get(), &segment_);
    XSync(connection_.get(), False);
    shmdt(segment_.shmaddr);
  }

  // The rectangle of `drawable` (its own coordinates), or null when the server refused it.
  XImage* read(::Drawable drawable, Visual* visual, int depth, int x, int y, unsigned width, unsigned height) {
    ::Display* display = connection_.get();
    connection_.clear_error();
    if (!attached_) {
      XImage* image = XGetImage(display, drawable, x, y, width, height, AllPlanes, ZPixmap);
      if (connection_.pending_error()) {
        if (image) XDestroyImage(image);
        return nullptr;
      }
      return image;
    }
    XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, segment_.shmaddr, &segment_, width, height);
    if (!image) return nullptr;
    if (!XShmGetImage(display, drawable, image, x, y, AllPlanes) || connection_.pending_error()) {
      release(image);
      return nullptr;
    }
    return image;
  }

  void release(XImage* image) {
    if (!image) return;
    if (attached_) image->data = nullptr;  // the pixels belong to the segment
    XDestroyImage(image);
  }

 private:
  X11Connection& connection_;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

class ComposedStream final : public ScreenStream {
 public:
  ComposedStream(std::unique_ptr<X11Connection> connection, PixelLayout root_layout, const MonitorRecord& monitor,
                 bool composite, std::vector<std::uint64_t> left_out)
      : connection_(std::move(connection)),
        root_layout_(root_layout),
        monitor_(monitor),
        composite_(composite),
        reader_(*connection_, std::size_t(monitor.width) * std::size_t(monitor.height) * 4),
        damage_(std::make_unique<DamageWatch>(*connection_)),
        left_out_(left_out.begin(), left_out.end()) {
    ::Display* display = connection_->get();
    root_pixmap_ = XInternAtom(display, "_XROOTPMAP_ID", False);
    if (composite_) XCompositeRedirectSubwindows(display, connection_->root(), CompositeRedirectAutomatic);
    XSync(display, False);
  }

  ~ComposedStream() override {
    damage_.reset();
    if (composite_) XCompositeUnredirectSubwindows(connection_->get(), connection_->root(), CompositeRedirectAutomatic);
    XSync(connection_->get(), False);
  }

  bool leaves_out_windows() const override { return composite_; }

  void drain_pending() override { fresh_due_ = true; }

  Result<StreamFrame> read_frame(const FrameRect& crop, std::vector<std::uint8_t>& rgba) override {
    const auto w = static_cast<std::uint32_t>(monitor_.width), h = static_cast<std::uint32_t>(monitor_.height);
    if (crop.width == 0 || crop.height == 0 || crop.x >= w || crop.y >= h || crop.width > w - crop.x ||
        crop.height > h - crop.y) {
      return fail("The selection is outside the screen.");
    }
    const Box area{monitor_.left + std::int64_t{crop.x}, monitor_.top + std::int64_t{crop.y},
                   monitor_.left + std::int64_t{crop.x} + crop.width, monitor_.top + std::int64_t{crop.y} + crop.height};
    const bool changed = damage_->take_changed(static_cast<std::int32_t>(area.x0), static_cast<std::int32_t>(area.y0),
                                               crop.width, crop.height);
    if (!changed && !fresh_due_ && last_crop_ == crop) return StreamFrame::NoNewFrame;
    last_crop_.reset();
    const std::size_t bytes = std::size_t{crop.width} * crop.height * 4;
    if (!composite_) {
      canvas_.assign(bytes, 0);
      if (!paint_window(root_layer(), area, crop.width)) return fail("The captured frame could not be read.");
    } else {
      canvas_.resize(bytes);  // kept from the last read when it has the size
      const std::vector<Layer> layers = other_windows(area);
      // Nothing beneath a window that covers the whole crop with opaque pixels shows, so neither the
      // desktop nor the windows under it are read: a recording of a window or of a maximised program
      // reads one window a frame. A cover that went away before its read leaves the frame to be put
      // together whole.
      auto first = covering_layer(layers, area);
      if (first != layers.end() && paint_window(*first, area, crop.width)) {
        ++first;
      } else {
        first = layers.begin();
        paint_backdrop(area, crop.width);
      }
      for (auto layer = first; layer != layers.end(); ++layer) paint_window(*layer, area, crop.width);
    }
    rgba.swap(canvas_);
    fresh_due_ = false;
    last_crop_ = crop;
    return StreamFrame::Picture;
  }

 private:
  Layer root_layer() const {
    ::Display* display = connection_->get();
    const int screen = DefaultScreen(display);
    return Layer{connection_->root(), DefaultVisual(display, screen), DefaultDepth(display, screen), 0, 0,
                 DisplayWidth(display, screen), DisplayHeight(display, screen)};
  }

  // The viewable top-level windows over `area` that are not left out, bottom first. Every frame asks
  // after every top-level window (a desktop has twenty or more, most of them the window manager's and
  // the toolkits' hidden helpers): the questions go out together and their answers are read after, one
  // wait for the server rather than two per window.
  std::vector<Layer> other_windows(const Box& area) {
    xcb_connection_t* xcb = XGetXCBConnection(connection_->get());
    std::vector<Layer> layers;
    const auto tree = answer(xcb_query_tree_reply, xcb, xcb_query_tree(xcb, static_cast<xcb_window_t>(connection_->root())));
    if (!tree) return layers;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const auto count = static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()));
    std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
    std::vector<xcb_get_geometry_cookie_t> geometries(count);
    for (std::size_t i = 0; i < count; ++i) {
      attributes[i] = xcb_get_window_attributes(xcb, children[i]);
      geometries[i] = xcb_get_geometry(xcb, children[i]);
    }
    std::unordered_map<::Window, bool> present;
    for (std::size_t i = 0; i < count; ++i) present[children[i]] = true;
    // Forget windows that went away, so a reused id is looked at afresh.
    std::erase_if(framed_left_out_, [&](const auto& entry) { return !present.contains(entry.first); });
    for (std::size_t i = 0; i < count; ++i) {
      // A window that went away meanwhile answers with an error, and is left out.
      const auto a = answer(xcb_get_window_attributes_reply, xcb, attributes[i]);
      const auto g = answer(xcb_get_geometry_reply, xcb, geometries[i]);
      if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
      const Box box{g->x + std::int64_t{g->border_width}, g->y + std::int64_t{g->border_width},
                    g->x + std::int64_t{g->border_width} + g->width, g->y + std::int64_t{g->border_width} + g->height};
      if (intersect(box, area).empty()) continue;
      const ::Window window = children[i];
      if (is_left_out(window) || shows_nothing(window)) continue;
      layers.push_back(Layer{window, visual_of(a->visual), g->depth, static_cast<int>(box.x0), static_cast<int>(box.y0),
                             g->width, g->height});
    }
    return layers;
  }

  // The client-side description of a visual the server named (none for one the screen does not list).
  Visual* visual_of(xcb_visualid_t id) {
    if (auto it = visuals_.find(id); it != visuals_.end()) return it->second;
    XVisualInfo wanted{};
    wanted.visualid = id;
    int found = 0;
    Visual* visual = nullptr;
    if (XVisualInfo* info = XGetVisualInfo(connection_->get(), VisualIDMask, &wanted, &found)) {
      if (found > 0) visual = info->visual;
      XFree(info);
    }
    return visuals_[id] = visual;
  }

  // Whether a mapped window is cut away whole by an empty bounding shape: it is on no pixel of the
  // screen, yet its own contents (whatever it drew last) can still be read. Our capture cover waits
  // like this between captures, and other programs hide windows the same way.
  bool shows_nothing(::Window window) {
    Bool bounding_shaped = False, clip_shaped = False;
    int x = 0, y = 0, clip_x = 0, clip_y = 0;
    unsigned width = 0, height = 0, clip_width = 0, clip_height = 0;
    if (!XShapeQueryExtents(connection_->get(), window, &bounding_shaped, &x, &y, &width, &height, &clip_shaped,
                            &clip_x, &clip_y, &clip_width, &clip_height)) {
      return false;
    }
    return bounding_shaped && (width == 0 || height == 0);
  }

  // Whether a top-level window, or the client window a window manager framed inside it, is one to
  // leave out. Remembered per window: a frame keeps its client.
  bool is_left_out(::Window window) {
    if (left_out_.contains(window)) return true;
    if (auto it = framed_left_out_.find(window); it != framed_left_out_.end()) return it->second;
    bool framed = false;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(connection_->get(), window, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !framed; ++i) framed = left_out_.contains(children[i]);
      if (children) XFree(children);
    }
    framed_left_out_[window] = framed;
    return framed;
  }

  // The topmost window that covers `area` whole with opaque pixels, or the end.
  std::vector<Layer>::const_iterator covering_layer(const std::vector<Layer>& layers, const Box& area) const {
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
      const auto layout = visual_layout(connection_->get(), layer->visual, layer->depth);
      if (layout && !layout->alpha_shift && contains(box_of(*layer), area)) return std::prev(layer.base());
    }
    return layers.end();
  }

  // Opaque black where neither the desktop picture nor a window lies, then the desktop picture.
  void paint_backdrop(const Box& area, std::uint32_t stride_pixels) {
    constexpr std::uint8_t kOpaqueBlack[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < canvas_.size(); i += 4) std::memcpy(canvas_.data() + i, kOpaqueBlack, 4);
    paint_background(area, stride_pixels);
  }

  // The desktop picture when one is set (the root's _XROOTPMAP_ID pixmap), else black.
  void paint_background(const Box& area, std::uint32_t stride_pixels) {
    ::Display* display = connection_->get();
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ::Pixmap pixmap = 0;
    if (XGetWindowProperty(display, connection_->root(), root_pixmap_, 0, 1, False, XA_PIXMAP, &type, &format,
                           &items, &after, &data) == Success &&
        type == XA_PIXMAP && format == 32 && items == 1) {
      pixmap = static_cast<::Pixmap>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    if (!pixmap) return;
    Layer layer = root_layer();
    layer.window = pixmap;
    paint_window(layer, area, stride_pixels);
  }

  // Draws the part of `layer` inside `area` into the canvas; false when it could not be read (a window
  // that has just gone away is left out of this frame).
  bool paint_window(const Layer& layer, const Box& area, std::uint32_t stride_pixels) {
    const Box part = intersect(box_of(layer), area);
    if (part.empty()) return true;
    ::Display* display = connection_->get();
    const auto layout = layer.window == connection_->root() ? std::optional(VisualLayout{root_layout_, std::nullopt})
                                                            : visual_layout(display, layer.visual, layer.depth);
    if (!layout) return true;  // a window of an unusual pixel format stays out rather than garble the frame
    const auto width = static_cast<unsigned>(part.x1 - part.x0), height = static_cast<unsigned>(part.y1 - part.y0);
    XImage* image = reader_.read(layer.window, layer.visual, layer.depth, static_cast<int>(part.x0 - layer.x),
                                 static_cast<int>(part.y0 - layer.y), width, height);
    if (!image) return false;
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(image->data);
    for (unsigned row = 0; row < height; ++row) {
      const std::uint8_t* src = pixels + std::size_t(image->bytes_per_line) * row;
      std::uint8_t* dst = canvas_.data() +
                          ((std::size_t(part.y0 - area.y0) + row) * stride_pixels + std::size_t(part.x0 - area.x0)) * 4;
      if (layout->alpha_shift) {
        blend_row(*layout, src, dst, width);
      } else {
        server_row_to_rgba(layout->colour, src, dst, width);
      }
    }
    reader_.release(image);
    return true;
  }

  std::unique_ptr<X11Connection> connection_;
  const PixelLayout root_layout_;
  const MonitorRecord monitor_;
  const bool composite_;
  PixelReader reader_;
  std::unique_ptr<DamageWatch> damage_;
  const std::unordered_set<::Window> left_out_;
  Atom root_pixmap_ = 0;
  std::unordered_map<::Window, bool> framed_left_out_;
  std::unordered_map<xcb_visualid_t, Visual*> visuals_;
  std::vector<std::uint8_t> canvas_;
  std::optional<FrameRect> last_crop_;
  bool fresh_due_ = true;
};

bool has_composite(::Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 2;
  if (!XCompositeQueryExtension(display, &event_base, &error_base)) return false;
  // Reading a redirected window's own contents came with version 0.2.
  return XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
}

class X11ScreenStreams final : public ScreenStreams {
 public:
  Result<std::unique_ptr<ScreenStream>> start_screen_stream(const MonitorRecord& monitor,
                                                            std::vector<std::uint64_t> left_out) override {
    auto connection = X11Connection::open();
    if (!connection) return fail("Screen capture could not start: the X display is not available.");
    auto layout = root_pixel_layout(connection->get());
    if (!layout) return fail(layout.error());
    const bool composite = has_composite(connection->get());
    return std::make_unique<ComposedStream>(std::move(connection), *layout, monitor, composite, std::move(left_out));
  }
};

}  // namespace

std::unique_ptr<ScreenStreams> make_screen_streams(Platform&) { return std::make_unique<X11ScreenStreams>(); }

}  // namespace tovenix::platform::linux
