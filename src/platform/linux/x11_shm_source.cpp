// The primary way: one shared-memory segment, sized for the whole monitor when the source opens, that
// the server copies each frame into. Reads reuse the segment, the image header (remade only when the
// rectangle's size changes) and the caller's buffer, so reading frame after frame allocates no pixel
// memory.

#include "platform/linux/x11_source_base.h"

// After our headers: Xlib's Status macro would rewrite the project's Status type.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>

namespace tovenix::platform::linux {
namespace {

constexpr std::uint8_t kBadValue = 2;
constexpr std::uint8_t kBadMatch = 8;

class ShmSource final : public X11Source {
 public:
  ShmSource(SourceBasics basics, const MonitorRecord& monitor, XShmSegmentInfo segment)
      : X11Source(std::move(basics.connection), basics.layout, monitor), segment_(segment) {}

  ~ShmSource() override {
    release_image();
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
    ::Display* display = connection_->get();
    if (!image_ || static_cast<std::uint32_t>(image_->width) != rect.width ||
        static_cast<std::uint32_t>(image_->height) != rect.height) {
      release_image();
      const int screen = DefaultScreen(display);
      image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                               segment_.shmaddr, &segment_, rect.width, rect.height);
      if (!image_) return std::unexpected<std::string>("The captured frame could not be read.");
    }
    connection_->clear_error();
    const bool ok = XShmGetImage(display, connection_->root(), image_, monitor_.left + static_cast<int>(rect.x),
                                 monitor_.top + static_cast<int>(rect.y), AllPlanes);
    last_error_ = connection_->pending_error();
    if (!ok) return std::unexpected(read_failure(last_error_));
    convert(reinterpret_cast<const std::uint8_t*>(image_->data), static_cast<std::size_t>(image_->bytes_per_line),
            rect.width, rect.height, rgba);
    return {};
  }

 private:
  void release_image() {
    if (!image_) return;
    image_->data = nullptr;  // the pixels belong to the segment
    XDestroyImage(image_);
    image_ = nullptr;
  }

  XShmSegmentInfo segment_;
  XImage* image_ = nullptr;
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
  const std::size_t bytes = std::size_t(monitor.width) * std::size_t(monitor.height) * 4;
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
  auto source = std::make_unique<ShmSource>(std::move(*basics), monitor, segment);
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
