// The last resort: plain GetImage requests, which send every frame through the connection. Slow, but
// it needs nothing beyond the core protocol.

#include "platform/linux/x11_source_base.h"
#include "platform/linux/x11_sources.h"

// After our headers: Xlib's Status macro would rewrite the project's Status type.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovenix::platform::linux {
namespace {

// Reads `rect` of the monitor with GetImage; none with the server's error when it refuses.
XImage* get_image(X11Connection& connection, const MonitorRecord& monitor, const FrameRect& rect,
                  std::optional<XErrorInfo>& error) {
  // Cleared first, so that an error found after the request belongs to this request and not to an
  // earlier one on the same connection.
  connection.clear_error();
  // `rect` counts from the monitor's corner while the request counts from the root window's, so
  // the monitor's origin is added: x 10 on a monitor at left 1920 reads from root x 1930.
  XImage* image = XGetImage(connection.get(), connection.root(), monitor.left + static_cast<int>(rect.x),
                            monitor.top + static_cast<int>(rect.y), rect.width, rect.height, AllPlanes, ZPixmap);
  error = connection.pending_error();
  // The row converters step four bytes per pixel, so an image of another size is dropped here. The
  // caller then gets null with no server error and must handle that pair.
  if (image && image->bits_per_pixel != 32) {
    XDestroyImage(image);
    image = nullptr;
  }
  return image;
}

class ImageSource final : public X11Source {
 public:
  ImageSource(SourceBasics basics, const MonitorRecord& monitor)
      : X11Source(std::move(basics.connection), basics.layout, monitor) {}

 protected:
  Result<void> fetch(const FrameRect& rect, std::vector<std::uint8_t>& rgba, const ShadedCanvas* canvas) override {
    std::optional<XErrorInfo> error;
    XImage* image = get_image(*connection_, monitor_, rect, error);
    if (!image) return std::unexpected(read_failure(error));
    // Widened before multiplying, so the byte count is not worked out in 32 bits.
    rgba.resize(std::size_t{rect.width} * 4 * rect.height);
    // The stride comes from the image, since Xlib may pad its rows beyond width times four; the
    // rows in `rgba` are packed.
    convert(reinterpret_cast<const std::uint8_t*>(image->data), static_cast<std::size_t>(image->bytes_per_line),
            rect.width, rect.height, rgba.data(), canvas, 0);
    // Frees the pixel data along with the structure, so it has to follow the conversion.
    XDestroyImage(image);
    return {};
  }
};

}  // namespace

std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_image_source(const MonitorRecord& monitor) {
  auto basics = open_source_basics();
  if (!basics) return std::unexpected(basics.error());
  return std::make_unique<ImageSource>(std::move(*basics), monitor);
}

std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_x11_source(const MonitorRecord& monitor,
                                                                          SourceKind kind) {
  // Every kind other than Primary gets the GetImage source.
  return kind == SourceKind::Primary ? open_shm_source(monitor) : open_image_source(monitor);
}

Result<std::vector<std::uint8_t>> grab_with_get_image(const MonitorRecord& monitor) {
  auto connection = X11Connection::open();
  if (!connection) return std::unexpected<std::string>("XGetImage could not open the X display.");
  auto layout = root_pixel_layout(connection->get());
  if (!layout) return std::unexpected(layout.error());
  // Relative to the monitor, hence the zero corner; get_image adds the monitor's position.
  const FrameRect whole{0, 0, static_cast<std::uint32_t>(monitor.width), static_cast<std::uint32_t>(monitor.height)};
  std::optional<XErrorInfo> error;
  XImage* image = get_image(*connection, monitor, whole, error);
  if (!image) {
    // Null without an error also covers an image that get_image turned down for its pixel size.
    if (!error) return std::unexpected<std::string>("XGetImage could not copy the screen.");
    return std::unexpected("XGetImage could not copy the screen: " + connection->error_text(*error));
  }
  std::vector<std::uint8_t> rgba(std::size_t(whole.width) * whole.height * 4);
  server_rows_to_rgba_streamed(*layout, reinterpret_cast<const std::uint8_t*>(image->data),
                               static_cast<std::size_t>(image->bytes_per_line), rgba.data(), whole.width, whole.height);
  XDestroyImage(image);
  return rgba;
}

}  // namespace tovenix::platform::linux
