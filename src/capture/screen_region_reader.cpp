// Long capture's frames: the live screen beneath the capture overlay.
//
// The overlay stays over the selection while long capture reads it, and its page changes what it draws
// there when long capture begins (the recognised text and the frozen picture go). The display server,
// and a compositor after it, put that change on the screen some time after the page has drawn it (on a
// loaded machine many frames later), and a grab of the screen in between would take the old drawing
// into the stitched picture. So the frames come from a screen stream that leaves the overlay's window
// out, where the system can; else, and after the stream has failed, from the screen as it is.

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "capture/capture_service.h"
#include "capture/capture_session.h"
#include "capture/grab_geometry.h"
#include "capture/screen_grabber.h"
#include "core/app.h"
#include "platform/platform.h"
#include "platform/screen_stream.h"

namespace tovenix::capture {
namespace {


using platform::MonitorRecord;

class OverlayFreeRegionReader final : public ScreenRegionReader {
 public:
  explicit OverlayFreeRegionReader(core::App& app) : app_(app), grabber_(*app.platform.display) {}

  Result<RgbaImage> read_region(double x, double y, double width, double height) override {
    std::lock_guard lock(mutex_);
    if (auto beneath = read_beneath_overlay(x, y, width, height)) return std::move(*beneath);
    auto frame = grabber_.grab_region(x, y, width, height);
    if (!frame) return fail(report_capture_failure(frame.error()).message);
    return std::move(*frame);
  }

  void release() override {
    std::lock_guard lock(mutex_);
    open_.reset();
    stream_failed_ = false;
    grabber_.clear_region_cache();
  }

 private:
  // A stream of one monitor with the last picture it gave, which serves again while nothing in it
  // changes (the stream then has no new frame).
  struct OpenStream {
    MonitorRecord monitor;
    std::unique_ptr<platform::ScreenStream> stream;
    std::optional<FrameRect> crop;  // of `last`
    RgbaImage last;
  };

  // None when the stream cannot answer: the grabber then reads the screen (and words any failure).
  std::optional<RgbaImage> read_beneath_overlay(double x, double y, double width, double height) {
    if (stream_failed_ || !app_.platform.screen_streams) return std::nullopt;
    std::optional<MonitorRecord> monitor = grabber_.monitor_at_point(x + width / 2, y + height / 2);
    if (!monitor) return std::nullopt;
    monitor->dpi = std::max<std::uint32_t>(monitor->dpi, 96);
    const auto box = region_pixels(x, y, width, height, *monitor, static_cast<std::uint32_t>(monitor->width),
                                   static_cast<std::uint32_t>(monitor->height));
    if (!box || !open_for(*monitor)) return std::nullopt;
    const FrameRect crop = *box;
    std::vector<std::uint8_t> pixels = std::move(open_->last.pixels);
    auto read = open_->stream->read_frame(crop, pixels);
    if (!read || (*read == platform::StreamFrame::NoNewFrame && open_->crop != crop)) {
      give_up_stream();
      return std::nullopt;
    }
    open_->last.pixels = std::move(pixels);
    if (*read == platform::StreamFrame::Picture) {
      open_->last.width = crop.width;
      open_->last.height = crop.height;
      open_->crop = crop;
    }
    return open_->last;
  }

  // The stream of `monitor`, leaving the overlay out; false when there is none to be had.
  bool open_for(const MonitorRecord& monitor) {
    if (open_ && open_->monitor == monitor) return true;
    open_.reset();
    const std::optional<std::uint64_t> overlay = app_.data.capture.overlay_window.get();
    if (!overlay) return false;
    auto started = app_.platform.screen_streams->start_screen_stream(monitor, {*overlay});
    if (!started || !(*started)->leaves_out_windows()) {
      give_up_stream();
      return false;
    }
    open_.emplace(OpenStream{monitor, std::move(*started), std::nullopt, {}});
    return true;
  }

  // The rest of this long capture reads the screen as it is.
  void give_up_stream() {
    open_.reset();
    stream_failed_ = true;
  }

  core::App& app_;
  std::mutex mutex_;
  ScreenGrabber grabber_;
  std::optional<OpenStream> open_;
  bool stream_failed_ = false;
};

}  // namespace

std::unique_ptr<ScreenRegionReader> make_screen_region_reader(core::App& app) {
  return std::make_unique<OverlayFreeRegionReader>(app);
}

}  // namespace tovenix::capture
