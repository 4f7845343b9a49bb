// The primary way: one shared-memory segment, sized for the whole monitor when the source opens, that
// the server copies each frame into. Reads reuse the segment and the caller's buffer, so reading frame
// after frame allocates no pixel memory.
//
// The server's copy and our conversion to RGBA each cost about one copy of the frame. A read asks for
// the rectangle in bands, all at once, and converts each band as soon as the server has copied it, so
// the two copies run side by side instead of one after the other.

#include "platform/linux/x11_source_base.h"

// After our headers: Xlib's Status macro would rewrite the project's Status type.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tovenix::platform::linux {
namespace {

constexpr std::uint8_t kBadValue = 2;
constexpr std::uint8_t kBadMatch = 8;
// About one mebibyte per band: the first band arrives soon, and a 3840 x 2160 screen takes 32
// requests, whose own cost is small beside the copying.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

// How the server lays out rows of the screen's depth in an image: every row is padded to a multiple
// of this many bits.
std::uint32_t scanline_pad(::Display* display) {
  const int depth = DefaultDepth(display, DefaultScreen(display));
  std::uint32_t pad = 32;
  int count = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == depth) pad = static_cast<std::uint32_t>(std::max(formats[i].scanline_pad, 8));
    }
    XFree(formats);
  }
  return pad;
}

// The bytes of one row of `width` 32-bit pixels in the server's images.
std::size_t server_row_bytes(std::uint32_t width, std::uint32_t pad) {
  const std::size_t bits = std::size_t{width} * 32;
  return (bits + pad - 1) / pad * pad / 8;
}

XErrorInfo error_info(const xcb_generic_error_t& error) {
  return XErrorInfo{error.error_code, error.major_code, static_cast<std::uint8_t>(error.minor_code)};
}

class ShmSource final : public X11Source {
 public:
  ShmSource(SourceBasics basics, const MonitorRecord& monitor, XShmSegmentInfo segment, std::uint32_t pad)
      : X11Source(std::move(basics.connection), basics.layout, monitor), segment_(segment), pad_(pad) {}

  ~ShmSource() override {
    XShmDetach(connection_->get(), &segment_);
    XSync(connection_->get(), False);
    shmdt(segment_.shmaddr);
  }

  // Checks that the server really reaches the segment by reading one pixel through it.
  std::optional<XErrorInfo> probe(bool& read_ok) {
    read_ok = fetch(FrameRect{0, 0, 1, 1}, probe_pixels_).has_value();
    return last_error_;
  }

 protected:
  Result<void> fetch(const FrameRect& rect, std::vector<std::uint8_t>& rgba) override {
    xcb_connection_t* xcb = XGetXCBConnection(connection_->get());
    const std::size_t stride = server_row_bytes(rect.width, pad_);
    const auto band_rows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBandBytes / stride));
    // The bands go between a grab and a release of the server, so no other program draws between
    // two of them: the frame is one moment of the screen, as a single request would give. All of it
    // is sent at once and needs no reply of its own.
    xcb_grab_server(xcb);
    std::vector<xcb_shm_get_image_cookie_t> bands;
    for (std::uint32_t top = 0; top < rect.height; top += band_rows) {
      const std::uint32_t rows = std::min(band_rows, rect.height - top);
      bands.push_back(xcb_shm_get_image(xcb, static_cast<xcb_drawable_t>(connection_->root()),
                                        static_cast<std::int16_t>(monitor_.left + static_cast<int>(rect.x)),
                                        static_cast<std::int16_t>(monitor_.top + static_cast<int>(rect.y + top)),
                                        static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rows),
                                        ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_shm_seg_t>(segment_.shmseg),
                                        static_cast<std::uint32_t>(stride * top)));
    }
    xcb_ungrab_server(xcb);
    xcb_flush(xcb);

    rgba.resize(std::size_t{rect.width} * 4 * rect.height);
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(segment_.shmaddr);
    last_error_.reset();
    bool ok = true;
    for (std::size_t band = 0; band < bands.size(); ++band) {
      const auto top = static_cast<std::uint32_t>(band * band_rows);
      const std::uint32_t rows = std::min(band_rows, rect.height - top);
      // Every reply is taken, also after a failed band, so none is left waiting on the connection.
      xcb_generic_error_t* error = nullptr;
      xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(xcb, bands[band], &error);
      if (error && !last_error_) last_error_ = error_info(*error);
      // A reply of another size means rows laid out otherwise than assumed: no picture rather than a
      // garbled one.
      ok = ok && reply && reply->size == stride * rows;
      if (ok) {
        server_rows_to_rgba_streamed(layout_, pixels + stride * top, stride,
                                     rgba.data() + std::size_t{rect.width} * 4 * top, rect.width, rows);
      }
      std::free(reply);
      std::free(error);
    }
    if (!ok) return std::unexpected(read_failure(last_error_));
    return {};
  }

 private:
  XShmSegmentInfo segment_;
  const std::uint32_t pad_;
  std::optional<XErrorInfo> last_error_;
  std::vector<std::uint8_t> probe_pixels_;
};

}  // namespace

std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_shm_source(const MonitorRecord& monitor) {
  auto basics = open_source_basics();
  if (!basics) return std::unexpected(basics.error());
  X11Connection& connection = *basics->connection;
  ::Display* display = connection.get();
  if (!XShmQueryExtension(display)) {
    return std::unexpected(step_failure("Screen capture", "xshm-query-extension", std::nullopt, true));
  }
  // Any trouble with shared memory leaves the plain way open, so these count as unsupported.
  const std::uint32_t pad = scanline_pad(display);
  const std::size_t bytes =
      server_row_bytes(static_cast<std::uint32_t>(monitor.width), pad) * static_cast<std::size_t>(monitor.height);
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    return std::unexpected(step_failure("Screen capture", "xshm-create-segment", std::uint32_t(errno), true));
  }
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    const int error = errno;
    shmctl(id, IPC_RMID, nullptr);
    return std::unexpected(step_failure("Screen capture", "xshm-map-segment", std::uint32_t(error), true));
  }
  XShmSegmentInfo segment{};
  segment.shmid = id;
  segment.shmaddr = static_cast<char*>(address);
  segment.readOnly = False;
  connection.clear_error();
  XShmAttach(display, &segment);
  const std::optional<XErrorInfo> attach_error = connection.sync_error();
  // Marked for removal at once: the segment goes away with the last detach, also if we crash.
  shmctl(id, IPC_RMID, nullptr);
  if (attach_error) {
    shmdt(address);
    return std::unexpected(step_failure("Screen capture", "xshm-attach", attach_error->code, true));
  }
  auto source = std::make_unique<ShmSource>(std::move(*basics), monitor, segment, pad);
  bool read_ok = false;
  const std::optional<XErrorInfo> probe_error = source->probe(read_ok);
  if (!read_ok) {
    // A refused rectangle means the monitor no longer lies on the screen; anything else means the
    // server cannot use the segment (a connection from another machine or namespace).
    const bool bad_area = probe_error && (probe_error->code == kBadMatch || probe_error->code == kBadValue);
    std::optional<std::uint32_t> code;
    if (probe_error) code = probe_error->code;
    return std::unexpected(bad_area ? step_failure("Screen capture", "xshm-get-image", code)
                                    : step_failure("Screen capture", "xshm-attach", code, true));
  }
  return source;
}

}  // namespace tovenix::platform::linux
