// The primary way: a small shared-memory segment of a few slots, each a band of rows, that the server
// copies the screen into and we convert to RGBA from, slot after slot, round and round. Reads reuse
// the segment and the caller's buffer, so reading frame after frame allocates no pixel memory.
//
// The server's copy and our conversion each cost about one copy of the frame. On two cores they run
// side by side: the server fills the next slots while we convert one. On one core they take turns,
// and then what each costs counts: a segment as large as the screen is written out to memory by the
// server and read back by us, whereas a few slots stay in the core's cache between the two, so the
// server's copy reads the screen and our conversion writes the picture, and nothing else goes to
// memory.
//
// On one core the two cannot overlap, and what counts is how long a slot waits between the server's
// copy and our conversion: every slot filled and every screen row read in between pushes it further
// out of the cache. There the server gets one slot at a time, as large as a quarter of the core's
// cache: it fills it, we convert it at once, and the fewer, larger requests cost fewer turns.

#include "platform/linux/x11_source_base.h"

// After our headers: Xlib's Status macro would rewrite the project's Status type.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tovenix::platform::linux {
namespace {

constexpr std::uint8_t kBadValue = 2;
constexpr std::uint8_t kBadMatch = 8;
// The slots where the server may run beside us: small enough that those filled since we last
// converted, with the screen rows the server read to fill them, are still in the core's own cache;
// enough of them that the server always has a band to copy while we convert. A 3840 x 2160 screen
// takes 180 bands.
constexpr std::size_t kSlotBytes = std::size_t{192} << 10;
constexpr std::size_t kSlots = 6;
// Freed slots are handed back to the server two at a time: each hand-over may let the server run, and
// every turn costs a switch between the two programs.
constexpr std::size_t kRefill = 2;
static_assert(kRefill <= kSlots, "a read waits only for bands it has asked for");
// The core's own cache when the system does not say.
constexpr std::size_t kUsualCoreCache = std::size_t{1} << 20;

// How the segment is cut into slots, and how many freed slots go back to the server at once.
struct SlotPlan {
  std::size_t slot_bytes = kSlotBytes;
  std::size_t slots = kSlots;
  std::size_t refill = kRefill;
};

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

// Whether this thread may run on one processor only, so that the server, when it runs on this
// machine, takes turns with us rather than running beside us.
bool on_one_processor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) == 1;
}

std::size_t core_cache_bytes() {
  const long bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
  return bytes > 0 ? static_cast<std::size_t>(bytes) : kUsualCoreCache;
}

// The slots for a monitor of this width. Where we take turns with the server, one slot of a quarter of
// the cache: the screen rows the server reads and the slot it fills stay there together until we
// convert. A cache too small for that leaves both to the next, shared one, so the slot is never
// smaller than the usual one. A whole number of rows always fits.
SlotPlan slot_plan(std::uint32_t width, std::uint32_t pad, bool one_processor, std::size_t cache_bytes) {
  SlotPlan plan;
  if (one_processor) plan = SlotPlan{std::max(kSlotBytes, cache_bytes / 4), 1, 1};
  plan.slot_bytes = std::max(plan.slot_bytes, server_row_bytes(width, pad));
  return plan;
}

class ShmSource final : public X11Source {
 public:
  ShmSource(SourceBasics basics, const MonitorRecord& monitor, XShmSegmentInfo segment, std::uint32_t pad,
            SlotPlan plan)
      : X11Source(std::move(basics.connection), basics.layout, monitor), segment_(segment), pad_(pad), plan_(plan) {}

  ~ShmSource() override {
    XShmDetach(connection_->get(), &segment_);
    XSync(connection_->get(), False);
    shmdt(segment_.shmaddr);
  }

  // Checks that the server really reaches the segment by reading one pixel through it.
  std::optional<XErrorInfo> probe(bool& read_ok) {
    read_ok = fetch(FrameRect{0, 0, 1, 1}, probe_pixels_, nullptr).has_value();
    return last_error_;
  }

 protected:
  Result<void> fetch(const FrameRect& rect, std::vector<std::uint8_t>& rgba, const ShadedCanvas* canvas) override {
    rgba.resize(std::size_t{rect.width} * 4 * rect.height);
    last_error_.reset();
    Bands bands(*this, rect);
    const auto* slots = reinterpret_cast<const std::uint8_t*>(segment_.shmaddr);
    bool ok = true;
    for (std::size_t band = 0; band < bands.sent(); ++band) {
      // Every reply is taken, also after a failed band, so none is left waiting on the connection.
      ok = bands.arrived(band, last_error_) && ok;
      if (!ok) {
        bands.stop();
        continue;
      }
      const std::uint32_t top = bands.top(band);
      // Straight after the server's copy, while the band is in the cache: the picture, and the shaded
      // copy a window shows it as when there is a canvas for it.
      convert(slots + bands.slot_offset(band), bands.stride(), rect.width, bands.rows(band),
              rgba.data() + std::size_t{rect.width} * 4 * top, canvas, top);
      bands.slot_freed(band);
    }
    if (!ok) return std::unexpected(read_failure(last_error_));
    return {};
  }

 private:
  // The requests of one read: a band of rows per slot, each asked for once its slot is free again.
  // They go between a grab and a release of the server, so no other program draws between two bands:
  // the frame is one moment of the screen, as a single request would give.
  class Bands {
   public:
    Bands(const ShmSource& source, const FrameRect& rect)
        : source_(source),
          xcb_(XGetXCBConnection(source.connection_->get())),
          rect_(rect),
          stride_(server_row_bytes(rect.width, source.pad_)),
          plan_(source.plan_),
          band_rows_(static_cast<std::uint32_t>(plan_.slot_bytes / stride_)),
          count_((rect.height + band_rows_ - 1) / band_rows_),
          cookies_(plan_.slots) {
      xcb_grab_server(xcb_);
      send_until(std::min(count_, plan_.slots));
    }
    // Releases the server also when the read ends early.
    ~Bands() { stop(); }

    std::size_t sent() const { return sent_; }
    std::size_t stride() const { return stride_; }
    std::uint32_t top(std::size_t band) const { return static_cast<std::uint32_t>(band) * band_rows_; }
    std::uint32_t rows(std::size_t band) const { return std::min(band_rows_, rect_.height - top(band)); }
    std::size_t slot_offset(std::size_t band) const { return plan_.slot_bytes * (band % plan_.slots); }

    // Waits for the band's reply: whether its rows are in their slot, laid out as assumed (a reply of
    // another size would give a garbled picture). The first error is kept in `error`.
    bool arrived(std::size_t band, std::optional<XErrorInfo>& error) {
      xcb_generic_error_t* failure = nullptr;
      xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(xcb_, cookies_[band % plan_.slots], &failure);
      if (failure && !error) error = error_info(*failure);
      const bool ok = reply && reply->size == stride_ * rows(band);
      std::free(reply);
      std::free(failure);
      return ok;
    }

    // The band's slot may be filled again; the server gets the freed slots a few at a time.
    void slot_freed(std::size_t band) {
      const std::size_t free = band + 1 + plan_.slots - sent_;
      if (free >= plan_.refill || sent_ + free >= count_) send_until(std::min(count_, band + 1 + plan_.slots));
    }

    // Asks for no more bands and releases the server.
    void stop() {
      if (!grabbed_) return;
      xcb_ungrab_server(xcb_);
      xcb_flush(xcb_);
      grabbed_ = false;
    }

   private:
    void send_until(std::size_t end) {
      if (!grabbed_) return;
      for (; sent_ < end; ++sent_) {
        const std::uint32_t y = rect_.y + top(sent_);
        cookies_[sent_ % plan_.slots] = xcb_shm_get_image(
            xcb_, static_cast<xcb_drawable_t>(source_.connection_->root()),
            static_cast<std::int16_t>(source_.monitor_.left + static_cast<int>(rect_.x)),
            static_cast<std::int16_t>(source_.monitor_.top + static_cast<int>(y)),
            static_cast<std::uint16_t>(rect_.width), static_cast<std::uint16_t>(rows(sent_)), ~0u,
            XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_shm_seg_t>(source_.segment_.shmseg),
            static_cast<std::uint32_t>(slot_offset(sent_)));
      }
      // The release follows the last band at once, without waiting for its reply.
      if (sent_ == count_) {
        stop();
      } else {
        xcb_flush(xcb_);
      }
    }

    const ShmSource& source_;
    xcb_connection_t* const xcb_;
    const FrameRect rect_;
    const std::size_t stride_;
    const SlotPlan plan_;
    const std::uint32_t band_rows_;
    const std::size_t count_;
    std::vector<xcb_shm_get_image_cookie_t> cookies_;
    std::size_t sent_ = 0;
    bool grabbed_ = true;
  };

  XShmSegmentInfo segment_;
  const std::uint32_t pad_;
  const SlotPlan plan_;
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
  const SlotPlan plan =
      slot_plan(static_cast<std::uint32_t>(monitor.width), pad, on_one_processor(), core_cache_bytes());
  const std::size_t bytes = plan.slot_bytes * plan.slots;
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
  auto source = std::make_unique<ShmSource>(std::move(*basics), monitor, segment, pad, plan);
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
