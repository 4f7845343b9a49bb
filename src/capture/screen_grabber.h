#pragma once
// The host's screen-reading layer above the display service: the grab of the monitor under the
// pointer for a new capture, the grab of a logical area for long capture (kept fast by one cached
// source), and the monitor queries. Every call runs on the calling thread and blocks it; any thread
// may call. Nothing here touches windows or the page.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/lock.h"
#include "capture/capture_source.h"
#include "capture/capture_state.h"
#include "capture/grab_types.h"
#include "platform/display.h"

namespace tovenix::capture {

// The clock and the sleep of the frame polls; tests pass a manual pair.
struct GrabTiming {
  using Clock = std::chrono::steady_clock;
  std::function<Clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;

  static GrabTiming real();
};

// Lists the windows that may become snap targets, topmost first.
using WindowLister = std::function<std::vector<WindowCandidate>()>;

class ScreenGrabber {
 public:
  explicit ScreenGrabber(platform::Display& display, GrabTiming timing = GrabTiming::real());
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  bool is_secure_desktop();

  // The logical rectangle and scale of the monitor under the pointer (the primary monitor when the
  // pointer cannot be placed), or none without monitors.
  std::optional<OverlayTarget> get_cursor_monitor_geometry();

  // The monitor of a logical point, preferring the monitor of the last grab_screen.
  std::optional<MonitorRecord> monitor_at_point(double x, double y);

  // Grabs the whole monitor under the pointer for a new capture and collects its snap targets.
  // `overlay_target` (the rectangle the overlay was prepared for) goes only to the "capture" log line.
  // `screen_read`, if any, runs once the pixels are in, with the picture and its place but no targets
  // yet, before the rest of the work (the picture check, the window list): from then on the screen may
  // change without changing the capture, and the frozen frame can go on the screen. A `canvas` of the
  // monitor's size gets the picture shaded as it is read (`GrabResult::shaded` then holds it), so the
  // frozen frame needs no second pass before it goes on the screen.
  std::expected<GrabResult, CaptureFailure> grab_screen(const std::optional<OverlayTarget>& overlay_target,
                                                        const WindowLister& list_windows,
                                                        const std::function<void(const GrabResult&)>& screen_read = {},
                                                        const platform::ShadedCanvas* canvas = nullptr);

  // Opens and reads the source the next capture of the monitor under the pointer will use, so that
  // capture does not pay for opening it. Logs nothing.
  void prepare_next_capture();

  // The pixels of a logical desktop area, through the cached source of its monitor.
  std::expected<CapturedImage, CaptureFailure> grab_region(double x, double y, double width, double height);

  // Closes the cached source and frees its last frame (when the capture overlay closes).
  void clear_region_cache();

  std::optional<MonitorRecord> last_capture_monitor();

 private:
  struct MonitorKey {
    std::int32_t left, top, width, height;
    std::uint32_t dpi;
    bool operator==(const MonitorKey&) const = default;
  };
  struct RegionCache {
    MonitorKey key{};
    CaptureSource source;
    CapturedImage last_frame;
    GrabTiming::Clock::time_point last_use{};
  };

  // The whole monitor as a picture: the primary way (through the source kept from the last capture),
  // else the last-resort grab; the error text.
  // With a canvas, `shaded` says whether the picture went into it too.
  Result<std::shared_ptr<const CapturedImage>> grab_monitor(const MonitorRecord& monitor,
                                                            const platform::ShadedCanvas* canvas, bool& shaded);
  // Reads the kept source into its frame; the frame is read in place unless a capture still holds it.
  Result<void> refresh_kept_frame(const platform::ShadedCanvas* canvas, bool& shaded);
  // Reads frames until a picture arrives, an error, or the deadline.
  Result<CapturedImage> first_picture(CaptureSource& source, std::chrono::milliseconds limit,
                                      const platform::ShadedCanvas* canvas = nullptr, bool* shaded = nullptr);
  // The whole frame of the area's monitor, from the cache or a new source; under the cache lock.
  Result<const CapturedImage*> cached_frame(const MonitorRecord& monitor);

  platform::Display& display_;
  GrabTiming timing_;
  Locked<std::optional<MonitorRecord>> last_capture_monitor_;
  // The source of the last capture with the frame it read last. A capture needs the whole screen at
  // once; opening a source maps a fresh shared buffer as large as the screen, which costs far more
  // than reading it, so the source stays open between captures. When nothing has changed since the
  // last read the frame kept is the screen as it is. The capture gets the frame itself, not a copy:
  // the next read fills the same memory again, which is already faulted in, once no capture holds it.
  struct KeptSource {
    MonitorKey key{};
    CaptureSource source;
    std::shared_ptr<CapturedImage> frame;
  };
  std::mutex kept_mutex_;
  std::optional<KeptSource> kept_;
  // Held for the whole of grab_region, so region grabs run one after another.
  std::mutex region_cache_mutex_;
  std::optional<RegionCache> region_cache_;
};

}  // namespace tovenix::capture
